//! A photo shown upright from Rust: decoded by jpeg-decoder as stored, its
//! EXIF orientation read from the file, M from the library's C function
//! through a hand binding, the picture looked up by M and written as PNG.
//! With a frame of another shape, the picture is letterboxed.
//!   orvane-show IN.jpg OUT.png [WIDTHxHEIGHT]
use std::ffi::CStr;
use std::os::raw::c_char;

// The library's one function; its soname is libliborvane.so.0.
#[link(name = "liborvane")]
extern "C" {
    fn orvane_calculate(
        from: i32,
        to: i32,
        mirror: u8,
        relative: bool,
        fit: bool,
        picture_aspect: f64,
        target_aspect: f64,
    ) -> *mut c_char;
}

/// M's nine numbers, made and read in the C numeric locale on this thread,
/// whatever locale a C library in the process has set. The text is freed
/// with the C library's free.
fn matrix(to_degrees: i32, mirror_mode: u8) -> Result<Vec<f64>, String> {
    unsafe {
        let c =
            libc::newlocale(libc::LC_NUMERIC_MASK, b"C\0".as_ptr().cast(), std::ptr::null_mut());
        let previous = libc::uselocale(c);
        let block = orvane_calculate(0, to_degrees, mirror_mode, false, false, 1.0, 1.0);
        let text = if block.is_null() {
            String::new()
        } else {
            CStr::from_ptr(block).to_string_lossy().into_owned()
        };
        libc::free(block.cast());
        libc::uselocale(previous);
        libc::freelocale(c);
        let m: Vec<f64> =
            text.split(';').flat_map(|row| row.split(',')).filter_map(|n| n.parse().ok()).collect();
        if m.len() == 9 {
            Ok(m)
        } else {
            Err(format!("not nine numbers: '{text}'"))
        }
    }
}

/// The EXIF orientation (IFD0, tag 0x0112) of a JPEG's bytes, 1 if none.
fn orientation(b: &[u8]) -> u16 {
    let u16_at = |at: usize, little: bool| {
        if little {
            u16::from_le_bytes([b[at], b[at + 1]])
        } else {
            u16::from_be_bytes([b[at], b[at + 1]])
        }
    };
    let u32_at = |at: usize, little: bool| {
        (u16_at(at, little) as u32) << if little { 0 } else { 16 }
            | (u16_at(at + 2, little) as u32) << if little { 16 } else { 0 }
    };
    let mut at = 2;
    while at + 4 <= b.len() && b[at] == 0xff && b[at + 1] != 0xda {
        let end = (at + 2 + u16_at(at + 2, false) as usize).min(b.len());
        if b[at + 1] == 0xe1 && at + 18 <= end && &b[at + 4..at + 10] == b"Exif\0\0" {
            let (tiff, little) = (at + 10, b[at + 10] == b'I');
            let ifd = tiff + u32_at(tiff + 4, little) as usize;
            let count = if ifd + 2 <= end { u16_at(ifd, little) as usize } else { 0 };
            for entry in (0..count).map(|i| ifd + 2 + 12 * i).take_while(|e| e + 12 <= end) {
                if u16_at(entry, little) == 0x0112 {
                    return u16_at(entry + 8, little);
                }
            }
        }
        at = end;
    }
    1
}

/// RGB rows as a PNG file, its data in stored (uncompressed) deflate blocks.
fn png(width: usize, height: usize, rgb: &[u8]) -> Vec<u8> {
    let crc = |data: &[u8]| {
        !data.iter().fold(!0u32, |c, &byte| {
            (0..8).fold(
                c ^ byte as u32,
                |c, _| if c & 1 != 0 { 0xedb8_8320 ^ (c >> 1) } else { c >> 1 },
            )
        })
    };
    let mut raw = Vec::new();
    for row in rgb.chunks(width * 3).take(height) {
        raw.push(0);
        raw.extend_from_slice(row);
    }
    let (mut a, mut b) = (1u32, 0u32);
    raw.iter().for_each(|&byte| {
        a = (a + byte as u32) % 65521;
        b = (b + a) % 65521;
    });
    let mut zlib = vec![0x78, 0x01];
    let blocks: Vec<&[u8]> = raw.chunks(65535).collect();
    for (i, block) in blocks.iter().enumerate() {
        zlib.push((i + 1 == blocks.len()) as u8);
        zlib.extend_from_slice(&(block.len() as u16).to_le_bytes());
        zlib.extend_from_slice(&(!(block.len() as u16)).to_le_bytes());
        zlib.extend_from_slice(block);
    }
    zlib.extend_from_slice(&(b << 16 | a).to_be_bytes());
    let mut file = b"\x89PNG\r\n\x1a\n".to_vec();
    let mut header = (width as u32).to_be_bytes().to_vec();
    header.extend_from_slice(&(height as u32).to_be_bytes());
    header.extend_from_slice(&[8, 2, 0, 0, 0]);
    for (kind, data) in [(b"IHDR", header), (b"IDAT", zlib), (b"IEND", Vec::new())] {
        file.extend_from_slice(&(data.len() as u32).to_be_bytes());
        let chunk = [&kind[..], &data].concat();
        file.extend_from_slice(&chunk);
        file.extend_from_slice(&crc(&chunk).to_be_bytes());
    }
    file
}

fn main() -> Result<(), String> {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 3 && args.len() != 4 {
        return Err("usage: orvane-show IN.jpg OUT.png [WIDTHxHEIGHT]".into());
    }
    let bytes = std::fs::read(&args[1]).map_err(|e| e.to_string())?;
    let mut decoder = jpeg_decoder::Decoder::new(&bytes[..]);
    let pixels = decoder.decode().map_err(|e| e.to_string())?; // the stored pixels, RGB
    let info = decoder.info().ok_or("no picture")?;
    let (w, h) = (info.width as usize, info.height as usize);
    let value = orientation(&bytes) as usize;
    // The guide's EXIF table, "lookup, y down" column: to_degrees and mirror.
    let to_degrees = [0, 0, 0, 180, 180, 270, 270, 90, 90].get(value).copied().unwrap_or(0);
    let m = matrix(to_degrees, [0, 0, 1, 0, 1, 1, 0, 1, 0].get(value).copied().unwrap_or(0))?;
    let (uw, uh) = if to_degrees % 180 != 0 { (h, w) } else { (w, h) }; // the upright size
    let (fw, fh) = match args.get(3) {
        Some(size) => size
            .split_once('x')
            .and_then(|(a, b)| Some((a.parse().ok()?, b.parse().ok()?)))
            .ok_or("not a size WIDTHxHEIGHT")?,
        None => (uw, uh),
    };
    // The lookup reading's letterbox: no fit, a viewport of the box's size.
    let scale = (fw as f64 / uw as f64).min(fh as f64 / uh as f64);
    let (bw, bh) = ((uw as f64 * scale).round(), (uh as f64 * scale).round());
    let (bx, by) = (((fw as f64 - bw) / 2.0).floor(), ((fh as f64 - bh) / 2.0).floor());
    let mut frame = vec![0u8; fw * fh * 3];
    for y in 0..fh {
        for x in 0..fw {
            // The pixel's centre, x + 0.5, in -1..1 across the viewport.
            let qx = (x as f64 + 0.5 - bx) * 2.0 / bw - 1.0;
            let qy = (y as f64 + 0.5 - by) * 2.0 / bh - 1.0;
            if qx.abs() > 1.0 || qy.abs() > 1.0 {
                continue;
            }
            let i = ((m[0] * qx + m[1] * qy + m[2] + 1.0) * w as f64 / 2.0).floor();
            let j = ((m[3] * qx + m[4] * qy + m[5] + 1.0) * h as f64 / 2.0).floor();
            if i < 0.0 || j < 0.0 || i >= w as f64 || j >= h as f64 {
                continue;
            }
            let from = (j as usize * w + i as usize) * 3;
            frame[(y * fw + x) * 3..][..3].copy_from_slice(&pixels[from..from + 3]);
        }
    }
    std::fs::write(&args[2], png(fw, fh, &frame)).map_err(|e| e.to_string())
}
