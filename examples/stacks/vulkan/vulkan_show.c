/*
 * A photo shown upright with Vulkan: a JPEG's stored pixels (libjpeg never
 * turns them), its EXIF orientation read with libexif, M from the library
 * in the guide's uniform block, drawn offscreen, read back and written as
 * PNG. With a frame of another shape, the picture is letterboxed. Any
 * device serves; the test picks Mesa's lavapipe (VK_ICD_FILENAMES).
 *   vulkan_show IN.jpg OUT.png [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <stdio.h> /* before jpeglib.h, which uses FILE */

#include <jpeglib.h>
#include <png.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vulkan/vulkan.h>

#include "exif_orientation.h"
#include "letterbox.h"
#include "orientation_call.h"
#include "vulkan_lookup.h"

/* SPIR-V from glslc -mfmt=c, compiled from the guide's shaders. */
static const uint32_t vertex_code[] =
#include "vulkan_lookup.vert.inc"
    ;
/* shader() is given sizeof of this array as the module's byte count, so it has to stay an array
   here; through a pointer sizeof would give the pointer's size. */
static const uint32_t fragment_code[] =
#include "vulkan_lookup.frag.inc"
    ;

/* Stops the program with a message: nothing is left to clean up but the
 * process. */
static void fail(const char *what) {
  (void)fprintf(stderr, "vulkan_show: %s\n", what);
  /* Callers rely on this not returning: they go on to use the file, memory or handle they have
     just tested. */
  exit(1);
}
/* Stops the program where a Vulkan call did not succeed. */
static void check(VkResult result, const char *what) {
  /* Positive status codes such as VK_INCOMPLETE stop the program here too, which is why open_gpu()
     tests the result of vkEnumeratePhysicalDevices itself. */
  if (result != VK_SUCCESS) {
    (void)fprintf(stderr, "vulkan_show: %s failed (%d)\n", what, (int)result);
    /* As in fail(), the process ends here, so code after a check() may use the handle the call was
       to make. */
    exit(1);
  }
}

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, uint32_t *width, uint32_t *height) {
  /* strtol moves end to the first character it did not take. For "800x600" it stops at the x with
     w = 800, then at the end of the text with h = 600. */
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  /* Without an x straight after the first number, h is 0 and the test below refuses the text. */
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (uint32_t)w;
  *height = (uint32_t)h;
  /* Text left over, as in "800x600x", fails the first test. A number too big for long comes back
     from strtol as LONG_MAX or LONG_MIN, which the range refuses. Both outputs are already written
     by now, so they mean something only when this returns true. */
  return *end == '\0' && w >= 1 && h >= 1 && w <= 65535 && h <= 65535;
}

/* The JPEG's stored pixels as RGBA, row 0 first. */
static uint8_t *read_jpeg(const char *path, uint32_t *width, uint32_t *height) {
  /* Binary mode keeps the bytes unchanged on platforms that translate line ends. */
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    fail("cannot open the photo");
  }
  /* The caller gets the pixels and must free them. No libjpeg call is tested here, because the
     standard error manager prints its message and ends the process on a fatal error. */
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr errors;
  /* The error manager has to be in place before jpeg_create_decompress, which can already report
     errors through it. */
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  /* This goes between reading the header, which sets the default output colour space, and starting
     the decompression, which fixes it. JCS_EXT_RGBA is an extension of libjpeg-turbo that writes
     four bytes a pixel with an opaque alpha, the layout of VK_FORMAT_R8G8B8A8_UNORM. */
  cinfo.out_color_space = JCS_EXT_RGBA;
  /* output_width and output_height are settled by this call, so they are read after it. */
  jpeg_start_decompress(&cinfo);
  *width = cinfo.output_width;
  *height = cinfo.output_height;
  /* The cast makes the whole product size_t. In 32 bits, 40000 x 30000 x 4 = 4,800,000,000 would
     wrap. */
  uint8_t *pixels = malloc((size_t)*width * *height * 4);
  if (pixels == NULL) {
    fail("out of memory");
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    /* Rows follow one another with no padding, width * 4 bytes each; the copy into the texture
       counts on that. For a picture 100 wide, row 3 starts at byte 1200. */
    JSAMPROW row = pixels + (size_t)cinfo.output_scanline * *width * 4;
    /* libjpeg advances output_scanline by the rows it delivered, and this is what ends the loop. */
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  /* This comes after the last row has been read: libjpeg treats finishing early as an error. */
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  (void)fclose(file);
  return pixels;
}

/* The readback, row 0 (the top) first, as an RGBA PNG. */
static void write_png(const char *path, const uint8_t *rgba, uint32_t width, uint32_t height) {
  png_image png;
  /* The simplified libpng API wants the structure zeroed, with its opaque pointer NULL, before the
     version and the other fields are set. */
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  /* The first 0 keeps the 8-bit samples as they are, the second is the row stride and means rows
     packed without gaps, and NULL says there is no colour map. A result of 0 is a failure. */
  if (png_image_write_to_file(&png, path, 0, rgba, 0, NULL) == 0) {
    fail("cannot write the PNG");
  }
}

/* The handles that open_gpu() fills and the helpers below read. main() destroys the device at the
   end; the physical device and the queue are not destroyed by themselves. */
struct gpu {
  VkPhysicalDevice physical;
  VkDevice device;
  VkQueue queue;
  /* The family the queue came from. The command pool is made for the same one, since a command
     buffer can be submitted only to a queue of its pool's family. */
  uint32_t queue_family;
};

/* The first of the device's memory types that BITS allows with every
 * property WANTED. */
static uint32_t memory_type(const struct gpu *g, uint32_t bits, VkMemoryPropertyFlags wanted) {
  VkPhysicalDeviceMemoryProperties properties;
  vkGetPhysicalDeviceMemoryProperties(g->physical, &properties);
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    /* Bit i of BITS stands for memory type i. With bits = 6, types 1 and 2 are allowed; if only
       type 2 has every wanted property, type 1 fails the second test and 2 is returned. Comparing
       with wanted, not with 0, demands all the flags together. */
    if ((bits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
      return i;
    }
  }
  fail("no suitable memory type");
  /* Not reached, as fail() ends the process; it gives the compiler a value for this path. */
  return 0;
}

/* A host-visible buffer and its memory. */
static VkBuffer make_buffer(const struct gpu *g, VkDeviceSize size, VkBufferUsageFlags usage,
                            VkDeviceMemory *memory) {
  /* The caller owns both the returned buffer and *memory, and frees the memory after destroying
     the buffer. Exclusive sharing is enough because one queue family does all the work. */
  const VkBufferCreateInfo info = {.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                   .size = size,
                                   .usage = usage,
                                   .sharingMode = VK_SHARING_MODE_EXCLUSIVE};
  VkBuffer buffer;
  check(vkCreateBuffer(g->device, &info, NULL, &buffer), "vkCreateBuffer");
  /* The size needed can be larger than the size asked for, so the allocation takes needs.size,
     while callers map only the bytes they use. */
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(g->device, buffer, &needs);
  /* Host-coherent memory lets main() write and read through a mapping without
     vkFlushMappedMemoryRanges or vkInvalidateMappedMemoryRanges. With a type that is only
     host-visible, those calls would be needed. */
  const VkMemoryAllocateInfo allocation = {
      .sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
      .allocationSize = needs.size,
      .memoryTypeIndex =
          memory_type(g, needs.memoryTypeBits,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)};
  check(vkAllocateMemory(g->device, &allocation, NULL, memory), "vkAllocateMemory");
  /* Each buffer has an allocation of its own, so offset 0 meets any alignment. */
  check(vkBindBufferMemory(g->device, buffer, *memory, 0), "vkBindBufferMemory");
  return buffer;
}

/* An RGBA image of the device's own tiling, its memory and its view: the
 * picture to sample and the frame to draw into. */
static VkImage make_image(const struct gpu *g, uint32_t width, uint32_t height,
                          VkImageUsageFlags usage, VkDeviceMemory *memory, VkImageView *view) {
  /* UNORM passes the stored byte values on without an sRGB conversion, both when sampling and when
     drawing, so the colours in the PNG stay encoded as in the JPEG. Optimal tiling has no row
     layout the host could write to, hence the staging and readback buffers. The usage flags must
     name every way the image is used later. */
  const VkImageCreateInfo info = {.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                  .imageType = VK_IMAGE_TYPE_2D,
                                  .format = VK_FORMAT_R8G8B8A8_UNORM,
                                  .extent = {width, height, 1},
                                  .mipLevels = 1,
                                  .arrayLayers = 1,
                                  .samples = VK_SAMPLE_COUNT_1_BIT,
                                  .tiling = VK_IMAGE_TILING_OPTIMAL,
                                  .usage = usage,
                                  .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
                                  .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED};
  VkImage image;
  check(vkCreateImage(g->device, &info, NULL, &image), "vkCreateImage");
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(g->device, image, &needs);
  /* Device-local memory need not be mappable, which is no loss, as the pixels go in and out by
     copy commands. */
  const VkMemoryAllocateInfo allocation = {
      .sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
      .allocationSize = needs.size,
      .memoryTypeIndex = memory_type(g, needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)};
  check(vkAllocateMemory(g->device, &allocation, NULL, memory), "vkAllocateMemory");
  check(vkBindImageMemory(g->device, image, *memory, 0), "vkBindImageMemory");
  /* The one mip level and one layer made above are all the view covers. */
  const VkImageViewCreateInfo view_info = {
      .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
      .image = image,
      .viewType = VK_IMAGE_VIEW_TYPE_2D,
      .format = VK_FORMAT_R8G8B8A8_UNORM,
      .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
  /* The view is made after the memory is bound: Vulkan does not allow a view of an image that has
     none. */
  check(vkCreateImageView(g->device, &view_info, NULL, view), "vkCreateImageView");
  return image;
}

/* Moves IMAGE from one layout to the next once the work before is done. */
static void barrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                    VkAccessFlags src_access, VkAccessFlags dst_access,
                    VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
  /* The access masks say which writes must be made available and to which reads or writes they
     become visible; the stages say what waits for what. The image stays in one queue family, so
     both family indices are ignored. Coming from VK_IMAGE_LAYOUT_UNDEFINED, the old contents may
     be lost. */
  const VkImageMemoryBarrier b = {.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                  .srcAccessMask = src_access,
                                  .dstAccessMask = dst_access,
                                  .oldLayout = from,
                                  .newLayout = to,
                                  .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                  .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                  .image = image,
                                  .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
  /* The last pair of arguments carries the one image barrier; there are no global or buffer
     barriers. */
  vkCmdPipelineBarrier(commands, src_stage, dst_stage, 0, 0, NULL, 0, NULL, 1, &b);
}

/* The first device and a queue of it that draws: any device serves an
 * offscreen picture. */
static struct gpu open_gpu(VkInstance *instance) {
  const VkApplicationInfo app = {.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                 .pApplicationName = "vulkan_show",
                                 .apiVersion = VK_API_VERSION_1_1};
  /* No layers and no extensions are asked for: nothing is presented to a window, so no surface or
     swapchain is needed. */
  const VkInstanceCreateInfo info = {.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                     .pApplicationInfo = &app};
  check(vkCreateInstance(&info, NULL, instance), "vkCreateInstance");
  /* Room for one handle. On a machine with two devices the call fills in the first and returns
     VK_INCOMPLETE, which the test below accepts; check() would have stopped there. */
  uint32_t count = 1;
  struct gpu g = {0};
  const VkResult found = vkEnumeratePhysicalDevices(*instance, &count, &g.physical);
  if ((found != VK_SUCCESS && found != VK_INCOMPLETE) || count == 0) {
    fail("no Vulkan device (is mesa-vulkan-drivers installed?)");
  }
  uint32_t families = 0;
  /* With NULL this asks for the number of families only. */
  vkGetPhysicalDeviceQueueFamilyProperties(g.physical, &families, NULL);
  VkQueueFamilyProperties properties[16];
  /* The count passed in is the room in the array, so a device with 20 families would have its
     first 16 filled in and looked at. */
  families = families < 16 ? families : 16;
  vkGetPhysicalDeviceQueueFamilyProperties(g.physical, &families, properties);
  /* UINT32_MAX marks "none found yet"; the loop ends as soon as it is replaced, so the lowest
     family that draws is taken. */
  g.queue_family = UINT32_MAX;
  for (uint32_t i = 0; i < families && g.queue_family == UINT32_MAX; ++i) {
    /* A graphics queue also supports transfer work, so this one queue does the uploads, the
       drawing and the readback. */
    if ((properties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
      g.queue_family = i;
    }
  }
  if (g.queue_family == UINT32_MAX) {
    fail("no graphics queue");
  }
  /* Vulkan wants a priority between 0 and 1 for each queue, even when there is just one. */
  const float priority = 1.0f;
  const VkDeviceQueueCreateInfo queue = {.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                         .queueFamilyIndex = g.queue_family,
                                         .queueCount = 1,
                                         .pQueuePriorities = &priority};
  const VkDeviceCreateInfo device = {.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                     .queueCreateInfoCount = 1,
                                     .pQueueCreateInfos = &queue};
  check(vkCreateDevice(g.physical, &device, NULL, &g.device), "vkCreateDevice");
  /* Index 0 is the single queue asked for above. */
  vkGetDeviceQueue(g.device, g.queue_family, 0, &g.queue);
  return g;
}

/* A module of SPIR-V words. */
static VkShaderModule shader(const struct gpu *g, const uint32_t *code, size_t size) {
  /* codeSize is in bytes, not words, and must be a multiple of 4. */
  const VkShaderModuleCreateInfo info = {
      .sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, .codeSize = size, .pCode = code};
  VkShaderModule module;
  check(vkCreateShaderModule(g->device, &info, NULL, &module), "vkCreateShaderModule");
  return module;
}

/* The recipe's pipeline: a triangle strip with no vertex input, the
 * viewport and scissor set when drawing. */
static VkPipeline make_pipeline(const struct gpu *g, VkRenderPass pass, VkPipelineLayout layout,
                                VkShaderModule vertex, VkShaderModule fragment) {
  /* pName has to match the entry point's name in the SPIR-V; glslc calls it main for GLSL. */
  const VkPipelineShaderStageCreateInfo stages[2] = {
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_VERTEX_BIT,
       .module = vertex,
       .pName = "main"},
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
       .module = fragment,
       .pName = "main"}};
  /* Left empty, so the vertex shader has to make its corners from the vertex index alone. */
  const VkPipelineVertexInputStateCreateInfo input = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  /* Four vertices make two triangles that share an edge, which is what the draw of 4 in main()
     relies on. */
  const VkPipelineInputAssemblyStateCreateInfo assembly = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
      .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP};
  /* The counts are still needed here, though the rectangles themselves are dynamic: main() must
     set both before it draws. */
  const VkPipelineViewportStateCreateInfo viewport = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
      .viewportCount = 1,
      .scissorCount = 1};
  /* With culling off, the winding of the strip does not matter. A line width other than 1.0 would
     need the wideLines feature, which the device is not asked for. */
  const VkPipelineRasterizationStateCreateInfo raster = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
      .polygonMode = VK_POLYGON_MODE_FILL,
      .cullMode = VK_CULL_MODE_NONE,
      .lineWidth = 1.0f};
  const VkPipelineMultisampleStateCreateInfo multisample = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
      .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT};
  /* Blending stays off, so the shader's colour replaces the clear colour. The mask must be given:
     left at 0, no channel would be written. */
  const VkPipelineColorBlendAttachmentState blend_attachment = {
      .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                        VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT};
  const VkPipelineColorBlendStateCreateInfo blend = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
      .attachmentCount = 1,
      .pAttachments = &blend_attachment};
  const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  const VkPipelineDynamicStateCreateInfo dynamic = {
      .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
      .dynamicStateCount = 2,
      .pDynamicStates = dynamic_states};
  const VkGraphicsPipelineCreateInfo info = {.sType =
                                                 VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                             .stageCount = 2,
                                             .pStages = stages,
                                             .pVertexInputState = &input,
                                             .pInputAssemblyState = &assembly,
                                             .pViewportState = &viewport,
                                             .pRasterizationState = &raster,
                                             .pMultisampleState = &multisample,
                                             .pColorBlendState = &blend,
                                             .pDynamicState = &dynamic,
                                             .layout = layout,
                                             .renderPass = pass};
  VkPipeline pipeline;
  /* VK_NULL_HANDLE means no pipeline cache, and 1 is the number of pipelines to make. */
  check(vkCreateGraphicsPipelines(g->device, VK_NULL_HANDLE, 1, &info, NULL, &pipeline),
        "vkCreateGraphicsPipelines");
  return pipeline;
}

int main(int argc, char **argv) {
  /* Both stay 0 until either the third argument or the picture's own size sets them. */
  uint32_t frame_width = 0, frame_height = 0;
  if ((argc != 3 && argc != 4) ||
      (argc == 4 && !frame_size(argv[3], &frame_width, &frame_height))) {
    fail("usage: vulkan_show IN.jpg OUT.png [WIDTHxHEIGHT]");
  }
  uint32_t width, height;
  /* The photo is read before any Vulkan object exists, because its size decides those of the
     buffers and images. */
  uint8_t *picture = read_jpeg(argv[1], &width, &height);
  /* The shaders look the picture up: the "lookup, y down" call. */
  const struct orientation_call call = orientation_call(exif_orientation(argv[1]), true, 0);
  /* The frame takes its shape from the turn of the call, the same turn that goes to the matrix. A
     4000x3000 photo with a quarter turn gets a 3000x4000 frame. */
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  if (argc == 3) { /* the upright size: EXIF 5 to 8 exchange width and height */
    frame_width = quarter ? height : width;
    frame_height = quarter ? width : height;
  }
  /* Looked up, the fit would fill: the letterbox is a viewport of the box,
   * drawn with no fit. */
  const struct frame_fit f = frame_fit((int)width, (int)height, call.to_degrees, (int)frame_width,
                                       (int)frame_height, true, false);
  /* The matrix takes the fit and both aspects from f, so the picture's coordinates and the
     viewport set later come from the same box. Changing one without the other would stretch or
     shift the picture. */
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    fail("no matrix from the library");
  }

  VkInstance instance;
  struct gpu g = open_gpu(&instance);

  /* The picture in a buffer, row 0 first; the uniform block; the readback. */
  VkDeviceMemory upload_memory, block_memory, readback_memory;
  /* The cast makes the product 64 bits wide. The largest frame allowed, 65535 x 65535, needs about
     17 thousand million bytes, more than uint32_t holds. */
  const VkDeviceSize picture_bytes = (VkDeviceSize)width * height * 4;
  const VkDeviceSize frame_bytes = (VkDeviceSize)frame_width * frame_height * 4;
  VkBuffer upload =
      make_buffer(&g, picture_bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &upload_memory);
  VkBuffer block_buffer = make_buffer(&g, sizeof(struct lookup_block),
                                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, &block_memory);
  VkBuffer readback =
      make_buffer(&g, frame_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, &readback_memory);
  /* One pointer serves the three mappings in turn, each ended before the next begins. */
  void *mapped;
  /* The buffers can be filled before any command is recorded: vkQueueSubmit makes host writes done
     before it visible to the device. */
  check(vkMapMemory(g.device, upload_memory, 0, picture_bytes, 0, &mapped), "vkMapMemory");
  memcpy(mapped, picture, (size_t)picture_bytes);
  vkUnmapMemory(g.device, upload_memory);
  check(vkMapMemory(g.device, block_memory, 0, sizeof(struct lookup_block), 0, &mapped),
        "vkMapMemory");
  struct lookup_block block;
  fill_lookup_block(&block, m);
  memcpy(mapped, &block, sizeof block);
  vkUnmapMemory(g.device, block_memory);

  VkDeviceMemory texture_memory, output_memory;
  VkImageView texture_view, output_view;
  /* First the target of a copy, then read by the shader; a use without its flag here would be
     invalid. */
  VkImage texture =
      make_image(&g, width, height, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                 &texture_memory, &texture_view);
  /* Drawn into as the colour attachment, then read by the copy to the readback buffer. */
  VkImage output = make_image(&g, frame_width, frame_height,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                              &output_memory, &output_view);
  /* Clamping keeps the linear filter from mixing in the opposite edge of the picture along its
     border. The fields not named are 0, so there is no anisotropy, and only the single mip level
     is read. */
  const VkSamplerCreateInfo sampler_info = {.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
                                            .magFilter = VK_FILTER_LINEAR,
                                            .minFilter = VK_FILTER_LINEAR,
                                            .addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                            .addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                            .addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE};
  VkSampler sampler;
  check(vkCreateSampler(g.device, &sampler_info, NULL, &sampler), "vkCreateSampler");

  /* The numbers and stages are a contract with the shaders: the uniform block at binding 0 for the
     vertex stage, the picture at binding 1 for the fragment stage. */
  const VkDescriptorSetLayoutBinding bindings[2] = {
      {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, NULL},
      {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, NULL}};
  const VkDescriptorSetLayoutCreateInfo set_layout_info = {
      .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
      .bindingCount = 2,
      .pBindings = bindings};
  VkDescriptorSetLayout set_layout;
  check(vkCreateDescriptorSetLayout(g.device, &set_layout_info, NULL, &set_layout),
        "vkCreateDescriptorSetLayout");
  const VkPipelineLayoutCreateInfo layout_info = {.sType =
                                                      VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                                  .setLayoutCount = 1,
                                                  .pSetLayouts = &set_layout};
  VkPipelineLayout layout;
  check(vkCreatePipelineLayout(g.device, &layout_info, NULL, &layout), "vkCreatePipelineLayout");
  /* Exactly what the one set below takes; a second set would need larger counts and a larger
     maxSets. */
  const VkDescriptorPoolSize pool_sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                              {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}};
  const VkDescriptorPoolCreateInfo pool_info = {.sType =
                                                    VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                                .maxSets = 1,
                                                .poolSizeCount = 2,
                                                .pPoolSizes = pool_sizes};
  VkDescriptorPool pool;
  check(vkCreateDescriptorPool(g.device, &pool_info, NULL, &pool), "vkCreateDescriptorPool");
  const VkDescriptorSetAllocateInfo set_info = {.sType =
                                                    VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                                .descriptorPool = pool,
                                                .descriptorSetCount = 1,
                                                .pSetLayouts = &set_layout};
  VkDescriptorSet set;
  check(vkAllocateDescriptorSets(g.device, &set_info, &set), "vkAllocateDescriptorSets");
  const VkDescriptorBufferInfo block_info = {block_buffer, 0, sizeof(struct lookup_block)};
  /* The layout named here is the one the texture must have when the draw runs, not now: it is
     still undefined at this point, and the second barrier below brings it there. */
  const VkDescriptorImageInfo image_info = {sampler, texture_view,
                                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  const VkWriteDescriptorSet writes[2] = {
      {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
       .dstSet = set,
       .dstBinding = 0,
       .descriptorCount = 1,
       .descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
       .pBufferInfo = &block_info},
      {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
       .dstSet = set,
       .dstBinding = 1,
       .descriptorCount = 1,
       .descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
       .pImageInfo = &image_info}};
  /* The set is written before it is bound in the command buffer; changing it afterwards would make
     the recorded commands invalid. */
  vkUpdateDescriptorSets(g.device, 2, writes, 0, NULL);

  /* Starting from an undefined layout is fine because the clear replaces the whole frame. The
     final layout makes the render pass itself move the image to a copy source, so no barrier()
     call follows for it. Storing matters: without it the drawn pixels could be dropped before the
     copy. */
  const VkAttachmentDescription attachment = {.format = VK_FORMAT_R8G8B8A8_UNORM,
                                              .samples = VK_SAMPLE_COUNT_1_BIT,
                                              .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
                                              .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                                              .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                              .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                              .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                                              .finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
  const VkAttachmentReference colour = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  const VkSubpassDescription subpass = {.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
                                        .colorAttachmentCount = 1,
                                        .pColorAttachments = &colour};
  /* Makes the copy wait until the colours are written and visible to it. Without this the readback
     could hold a frame only partly drawn. */
  const VkSubpassDependency after = {.srcSubpass = 0,
                                     .dstSubpass = VK_SUBPASS_EXTERNAL,
                                     .srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                     .dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT,
                                     .srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                     .dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT};
  const VkRenderPassCreateInfo pass_info = {.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                                            .attachmentCount = 1,
                                            .pAttachments = &attachment,
                                            .subpassCount = 1,
                                            .pSubpasses = &subpass,
                                            .dependencyCount = 1,
                                            .pDependencies = &after};
  VkRenderPass pass;
  check(vkCreateRenderPass(g.device, &pass_info, NULL, &pass), "vkCreateRenderPass");
  /* The attachment is the output's view, so the size must not go beyond that image; the render
     area below is the same size. */
  const VkFramebufferCreateInfo framebuffer_info = {.sType =
                                                        VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                                    .renderPass = pass,
                                                    .attachmentCount = 1,
                                                    .pAttachments = &output_view,
                                                    .width = frame_width,
                                                    .height = frame_height,
                                                    .layers = 1};
  VkFramebuffer framebuffer;
  check(vkCreateFramebuffer(g.device, &framebuffer_info, NULL, &framebuffer),
        "vkCreateFramebuffer");
  VkShaderModule vertex = shader(&g, vertex_code, sizeof vertex_code);
  VkShaderModule fragment = shader(&g, fragment_code, sizeof fragment_code);
  /* The pipeline is tied to this render pass and layout: the pass begun below must be compatible
     with it, and the set is bound with the same layout. */
  VkPipeline pipeline = make_pipeline(&g, pass, layout, vertex, fragment);

  const VkCommandPoolCreateInfo command_pool_info = {
      .sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, .queueFamilyIndex = g.queue_family};
  VkCommandPool command_pool;
  check(vkCreateCommandPool(g.device, &command_pool_info, NULL, &command_pool),
        "vkCreateCommandPool");
  const VkCommandBufferAllocateInfo command_info = {
      .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
      .commandPool = command_pool,
      .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
      .commandBufferCount = 1};
  VkCommandBuffer commands;
  check(vkAllocateCommandBuffers(g.device, &command_info, &commands), "vkAllocateCommandBuffers");
  /* No flags are set, and the buffer is recorded and submitted once. */
  const VkCommandBufferBeginInfo begin = {.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");

  /* The picture's rows into its image, row 0 first. */
  barrier(commands, texture, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
          VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT);
  /* A row length and image height of 0 mean the rows lie packed in the buffer, just as read_jpeg()
     wrote them. */
  const VkBufferImageCopy region = {.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
                                    .imageExtent = {width, height, 1}};
  vkCmdCopyBufferToImage(commands, upload, texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                         &region);
  /* The fragment shader waits here for the copy to end, and the texture takes the layout its
     descriptor names. */
  barrier(commands, texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);

  /* Black where the picture does not reach. */
  const VkClearValue clear = {.color = {.float32 = {0.0f, 0.0f, 0.0f, 1.0f}}};
  /* The render area is the whole frame, so the clear also reaches the parts outside the box. */
  const VkRenderPassBeginInfo pass_begin = {.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                            .renderPass = pass,
                                            .framebuffer = framebuffer,
                                            .renderArea = {{0, 0}, {frame_width, frame_height}},
                                            .clearValueCount = 1,
                                            .pClearValues = &clear};
  /* The clear and the change to the attachment layout happen as the pass begins; the barriers and
     copy for the texture had to be recorded before it. */
  vkCmdBeginRenderPass(commands, &pass_begin, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, NULL);
  /* The ordinary viewport (y down), of the box's size, moved to the box. */
  VkViewport viewport = lookup_viewport((uint32_t)f.width, (uint32_t)f.height);
  /* With a box of 600x800 at x = 100, y = 0 in an 800x800 frame, drawing is limited to columns 100
     to 699, and columns 0 to 99 and 700 to 799 keep the clear colour. */
  viewport.x = (float)f.x;
  viewport.y = (float)f.y;
  vkCmdSetViewport(commands, 0, 1, &viewport);
  /* The scissor lets the whole frame through, so the viewport alone places the picture. */
  const VkRect2D scissor = {{0, 0}, {frame_width, frame_height}};
  vkCmdSetScissor(commands, 0, 1, &scissor);
  vkCmdDraw(commands, 4, 1, 0, 0);
  /* The pass must end before the copy is recorded: copy commands are not allowed inside one. */
  vkCmdEndRenderPass(commands);
  copy_output(commands, output, readback, frame_width, frame_height);
  /* Waiting for the queue is not enough for the host to see the copied bytes; this barrier makes
     the transfer's writes visible to host reads. */
  const VkBufferMemoryBarrier to_host = {.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER,
                                         .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                                         .dstAccessMask = VK_ACCESS_HOST_READ_BIT,
                                         .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                         .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                         .buffer = readback,
                                         .size = VK_WHOLE_SIZE};
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                       NULL, 1, &to_host, 0, NULL);
  check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
  const VkSubmitInfo submit = {.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                               .commandBufferCount = 1,
                               .pCommandBuffers = &commands};
  /* No fence is passed, as the next call waits for all the work on the queue. */
  check(vkQueueSubmit(g.queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
  /* Both the read of the mapping and the destruction below depend on this wait: until it returns,
     the device may still be using the objects. */
  check(vkQueueWaitIdle(g.queue), "vkQueueWaitIdle");

  check(vkMapMemory(g.device, readback_memory, 0, frame_bytes, 0, &mapped), "vkMapMemory");
  /* The pixels go from the mapping straight into the PNG with no copy in between, so the memory
     stays mapped until the file is written. */
  write_png(argv[2], mapped, frame_width, frame_height);
  vkUnmapMemory(g.device, readback_memory);

  /* Destroying the pool also frees the command buffer that came from it. */
  vkDestroyCommandPool(g.device, command_pool, NULL);
  vkDestroyPipeline(g.device, pipeline, NULL);
  /* The modules were needed only to create the pipeline; they are kept until here just for tidy
     order. */
  vkDestroyShaderModule(g.device, vertex, NULL);
  vkDestroyShaderModule(g.device, fragment, NULL);
  vkDestroyFramebuffer(g.device, framebuffer, NULL);
  vkDestroyRenderPass(g.device, pass, NULL);
  /* This frees the descriptor set as well, so the set has no call of its own. */
  vkDestroyDescriptorPool(g.device, pool, NULL);
  vkDestroyPipelineLayout(g.device, layout, NULL);
  vkDestroyDescriptorSetLayout(g.device, set_layout, NULL);
  vkDestroySampler(g.device, sampler, NULL);
  /* Views go before their images, and the images before the memory bound to them. */
  vkDestroyImageView(g.device, texture_view, NULL);
  vkDestroyImageView(g.device, output_view, NULL);
  vkDestroyImage(g.device, texture, NULL);
  vkDestroyImage(g.device, output, NULL);
  vkFreeMemory(g.device, texture_memory, NULL);
  vkFreeMemory(g.device, output_memory, NULL);
  vkDestroyBuffer(g.device, upload, NULL);
  vkDestroyBuffer(g.device, block_buffer, NULL);
  vkDestroyBuffer(g.device, readback, NULL);
  vkFreeMemory(g.device, upload_memory, NULL);
  vkFreeMemory(g.device, block_memory, NULL);
  vkFreeMemory(g.device, readback_memory, NULL);
  /* Everything made from the device has to be gone by now, and the device itself before the
     instance. */
  vkDestroyDevice(g.device, NULL);
  vkDestroyInstance(instance, NULL);
  /* The malloc from read_jpeg(); its last use was the copy into the upload buffer. */
  free(picture);
  return 0;
}
