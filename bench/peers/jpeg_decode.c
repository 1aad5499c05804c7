/* A plain libjpeg decode of a file into one RGB buffer in memory, the least a picture viewer does.
 *
 *     peer_jpeg_decode FILE      prints the size and a checksum of the pixels */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: peer_jpeg_decode FILE\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    struct jpeg_decompress_struct info;
    struct jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t stride = (size_t)info.output_width * info.output_components;
    unsigned char* pixels = malloc(stride * info.output_height);
    if (!pixels) return 1;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    unsigned long sum = 0;
    for (size_t y = 0; y < info.output_height; y += 97)
        for (size_t x = 0; x < stride; x += 13)
            sum += pixels[y * stride + x];
    printf("decoded %ux%u %lu\n", info.output_width, info.output_height, sum);
    jpeg_destroy_decompress(&info);
    free(pixels);
    fclose(in);
    return 0;
}
