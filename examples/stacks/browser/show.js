// show.html's program: the photo's stored pixels (the browser would turn
// them by the tag itself), drawn upright by the library's matrix for its
// EXIF orientation on a 2D canvas (points, y down) and in WebGL (lookup,
// y down).
'use strict';

// The guide's canvas recipe: M applied to the picture's points.
function drawPoints(context, picture, m, pictureWidth, pictureHeight, frameWidth, frameHeight) {
  const px = 2 / pictureWidth, py = 2 / pictureHeight;
  const fx = frameWidth / 2, fy = frameHeight / 2;
  context.setTransform(fx * m[0] * px, fy * m[3] * px, fx * m[1] * py, fy * m[4] * py,
                       fx * (m[2] - m[0] - m[1] + 1), fy * (m[5] - m[3] - m[4] + 1));
  context.drawImage(picture, 0, 0);
}

// The guide's WebGL recipe: M looks the picture up for each output point.
function drawLookup(gl, program, picture, m) {
  const quad = new Float32Array([-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1]);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, quad, gl.STATIC_DRAW);
  for (const [name, offset] of [['position', 0], ['texcoord', 8]]) {
    const at = gl.getAttribLocation(program, name);
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 16, offset);
  }
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, picture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.uniformMatrix3fv(gl.getUniformLocation(program, 'lookup'), false,
                      [m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]]);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
}

// The letterbox: the upright picture whole, as large as it goes, centred
// (the box of the guide's letterbox.h, y down).
function letterbox(width, height, frameWidth, frameHeight) {
  const scale = Math.min(frameWidth / width, frameHeight / height);
  const w = Math.round(width * scale), h = Math.round(height * scale);
  return {x: Math.floor((frameWidth - w) / 2), y: Math.floor((frameHeight - h) / 2), w, h};
}

// The shaders compiled and linked, or the compiler's complaint thrown.
function lookupProgram(gl) {
  const program = gl.createProgram();
  for (const [type, source] of [[gl.VERTEX_SHADER, lookupVertexShader],
                                [gl.FRAGMENT_SHADER, lookupFragmentShader]]) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    gl.attachShader(program, shader);
  }
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
  gl.useProgram(program);
  return program;
}

// Draws the JPEG's bytes upright into both canvases: frame is
// "WIDTHxHEIGHT", or empty for the upright size.
async function show(bytes, frame) {
  const stored = storedJpeg(bytes);
  const picture = await createImageBitmap(new Blob([stored.bytes], {type: 'image/jpeg'}));
  const call = orientationMatrices[stored.orientation] || orientationMatrices[1];
  const [w, h] = [picture.width, picture.height];
  const [uw, uh] = call.quarter ? [h, w] : [w, h]; // EXIF 5 to 8: exchanged
  const [fw, fh] = frame ? frame.split('x').map(Number) : [uw, uh];
  if (!(fw > 0 && fh > 0)) throw new Error(`not WIDTHxHEIGHT: ${frame}`);
  const box = letterbox(uw, uh, fw, fh);

  // A 2D canvas has no viewport: draw into one of the box's size, copy it in.
  const points = document.getElementById('points');
  [points.width, points.height] = [fw, fh];
  const boxed = document.createElement('canvas');
  [boxed.width, boxed.height] = [box.w, box.h];
  drawPoints(boxed.getContext('2d'), picture, call.points, w, h, box.w, box.h);
  const context = points.getContext('2d');
  context.fillStyle = 'black';
  context.fillRect(0, 0, fw, fh);
  context.drawImage(boxed, box.x, box.y);

  const lookup = document.getElementById('lookup');
  [lookup.width, lookup.height] = [fw, fh];
  const gl = lookup.getContext('webgl', {preserveDrawingBuffer: true});
  if (!gl) throw new Error('no WebGL in this browser');
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.viewport(box.x, fh - box.y - box.h, box.w, box.h); // GL's y is up
  drawLookup(gl, lookupProgram(gl), picture, call.lookup);
}

// The photo from the file input, or from show.html?photo=URL&frame=WxH;
// window.shown settles when it is drawn, and a failure is shown beside.
window.addEventListener('DOMContentLoaded', () => {
  const input = document.getElementById('photo'), frame = document.getElementById('frame');
  const run = bytes => {
    window.shown = bytes.then(data => show(new Uint8Array(data), frame.value));
    window.shown.catch(error => { document.getElementById('status').textContent = error; });
  };
  const query = new URLSearchParams(location.search);
  frame.value = query.get('frame') || '';
  input.onchange = frame.onchange = () => input.files.length && run(input.files[0].arrayBuffer());
  if (query.get('photo')) {
    run(fetch(query.get('photo')).then(r => {
      if (!r.ok) throw new Error(`${query.get('photo')}: ${r.status}`);
      return r.arrayBuffer();
    }));
  }
});
