// The one translation unit of the GL tests that compiles the image writer used for fixture images.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
