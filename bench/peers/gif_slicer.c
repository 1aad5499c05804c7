/* A GIF slicer on giflib: reads a GIF, cuts its first frame evenly into COLS x ROWS slices and writes
 * each as a GIF of its own with a local colour table of the slice's colours (in the order they first
 * occur), row by row: DIR/PREFIX_N.gif, N counting from 0.
 *
 *     peer_gif_slicer IN.gif COLS ROWS DIR PREFIX */
#include <gif_lib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fail(const char* what, int error) {
    fprintf(stderr, "peer_gif_slicer: %s: %s\n", what, GifErrorString(error));
    return 1;
}

/* Works in two steps, because the colour table must be complete before the image descriptor is
   written: first the pixels are renumbered into remapped, then the file is written from there.
   Source rows are stride apart, while rows in remapped are packed at width, so that buffer must
   hold width * height bytes. */
static int WriteSlice(const char* path, const GifByteType* pixels, int stride, int width, int height,
                      const ColorMapObject* source, GifByteType* remapped) {
    int index[256];
    GifColorType colors[256];
    int count = 0;
    /* Filling with 0xFF bytes makes each int -1, which marks a colour index as not yet seen. */
    memset(index, -1, sizeof index);
    for (int y = 0; y < height; ++y) {
        const GifByteType* row = pixels + (size_t)y * stride;
        GifByteType* out = remapped + (size_t)y * width;
        for (int x = 0; x < width; ++x) {
            const int c = row[x];
            /* Numbers are given in order of first use: source indices 7, 7, 3 become 0, 0, 1. An
               index beyond the source table takes its first colour. */
            if (index[c] < 0) {
                index[c] = count;
                colors[count++] = c < source->ColorCount ? source->Colors[c] : source->Colors[0];
            }
            out[x] = (GifByteType)index[c];
        }
    }
    /* The table size must be a power of two: 5 colours need 3 bits, so 8 entries. A single colour
       is counted as two, giving 1 bit. */
    const int bits = GifBitSize(count < 2 ? 2 : count);
    /* Pads the unused entries, which would otherwise be written uninitialised. */
    for (int i = count; i < (1 << bits); ++i)
        colors[i] = colors[0];
    ColorMapObject* map = GifMakeMapObject(1 << bits, colors);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path, false, &error);
    if (!gif) return Fail(path, error);
    /* No global colour table is given; the map goes with the image descriptor as a local one. */
    if (EGifPutScreenDesc(gif, width, height, bits, 0, NULL) == GIF_ERROR ||
        EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_ERROR)
        return Fail(path, gif->Error);
    for (int y = 0; y < height; ++y)
        if (EGifPutLine(gif, remapped + (size_t)y * width, width) == GIF_ERROR) return Fail(path, gif->Error);
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR) return Fail(path, error);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: peer_gif_slicer IN.gif COLS ROWS DIR PREFIX\n");
        return 2;
    }
    const int cols = atoi(argv[2]), rows = atoi(argv[3]);
    int error = 0;
    GifFileType* in = DGifOpenFileName(argv[1], &error);
    if (!in) return Fail(argv[1], error);
    if (DGifSlurp(in) == GIF_ERROR || in->ImageCount < 1) return Fail(argv[1], in->Error);
    const SavedImage* frame = &in->SavedImages[0];
    /* The frame's own colour table takes precedence over the global one. */
    const ColorMapObject* source = frame->ImageDesc.ColorMap ? frame->ImageDesc.ColorMap : in->SColorMap;
    const int width = frame->ImageDesc.Width, height = frame->ImageDesc.Height;
    if (!source || cols < 1 || rows < 1) return 2;
    /* Sized for the whole frame, so that it fits whichever slice is being written and can be
       reused. */
    GifByteType* remapped = malloc((size_t)width * height);
    if (!remapped) return 1;
    char path[4096];
    int number = 0;
    for (int r = 0; r < rows; ++r) {
        /* Each bottom edge equals the next top edge, so slices neither overlap nor leave gaps:
           height 10 in 3 rows gives edges 0, 3, 6, 10. The product is taken in long long to avoid
           overflow. */
        const int top = (int)((long long)height * r / rows),
                  bottom = (int)((long long)height * (r + 1) / rows);
        for (int c = 0; c < cols; ++c, ++number) {
            const int left = (int)((long long)width * c / cols),
                      right = (int)((long long)width * (c + 1) / cols);
            snprintf(path, sizeof path, "%s/%s_%d.gif", argv[4], argv[5], number);
            /* Points into the full frame without copying, which is why the frame width is passed
               as the stride. */
            const GifByteType* origin = frame->RasterBits + (size_t)top * width + left;
            if (WriteSlice(path, origin, width, right - left, bottom - top, source, remapped)) return 1;
        }
    }
    free(remapped);
    DGifCloseFile(in, &error);
    return 0;
}
