// The one translation unit that compiles stb's image reader and writer, with which the tests and
// the benchmark make and inspect images (the programs use libjpeg-turbo and libpng).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image.h>
#include <stb_image_write.h>
