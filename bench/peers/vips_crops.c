/* libvips as a slicer in one process: opens a picture, crops it evenly into COLS x ROWS regions and
 * writes each, row by row, to DIR/PREFIX_N.jpg with the given save options.
 *
 *     peer_vips_crops IN COLS ROWS DIR PREFIX OPTIONS      e.g. OPTIONS "Q=90,subsample-mode=on"
 *
 * The few calls used are declared here, so that the peer builds against the runtime library that
 * libvips-tools brings; its development package would bring a hundred more. */
#include <stdio.h>
#include <stdlib.h>

typedef struct VipsImage VipsImage;
int vips_init(const char* argv0);
void vips_shutdown(void);
const char* vips_error_buffer(void);
VipsImage* vips_image_new_from_file(const char* name, ...);
int vips_crop(VipsImage* in, VipsImage** out, int left, int top, int width, int height, ...);
int vips_image_write_to_file(VipsImage* image, const char* name, ...);
int vips_image_get_width(const VipsImage* image);
int vips_image_get_height(const VipsImage* image);
void g_object_unref(void* object);

static int Fail(void) {
    fprintf(stderr, "peer_vips_crops: %s\n", vips_error_buffer());
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: peer_vips_crops IN COLS ROWS DIR PREFIX OPTIONS\n");
        return 2;
    }
    if (vips_init(argv[0])) return Fail();
    VipsImage* in = vips_image_new_from_file(argv[1], NULL);
    if (!in) return Fail();
    const int cols = atoi(argv[2]), rows = atoi(argv[3]);
    const long long width = vips_image_get_width(in), height = vips_image_get_height(in);
    char path[4096];
    int number = 0;
    for (int r = 0; r < rows; ++r) {
        const int top = (int)(height * r / rows), bottom = (int)(height * (r + 1) / rows);
        for (int c = 0; c < cols; ++c, ++number) {
            const int left = (int)(width * c / cols), right = (int)(width * (c + 1) / cols);
            VipsImage* slice = NULL;
            if (vips_crop(in, &slice, left, top, right - left, bottom - top, NULL)) return Fail();
            snprintf(path, sizeof path, "%s/%s_%d.jpg[%s]", argv[4], argv[5], number, argv[6]);
            if (vips_image_write_to_file(slice, path, NULL)) return Fail();
            g_object_unref(slice);
        }
    }
    g_object_unref(in);
    vips_shutdown();
    return 0;
}
