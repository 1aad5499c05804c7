/* Writes files of given sizes with plain open/write/close: the cost of the disk alone for a set of
 * slices. Files are DIR/PREFIX_N.EXT, N counting from 0, one for each size given.
 *
 *     peer_raw_write DIR PREFIX EXT SIZE... */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: peer_raw_write DIR PREFIX EXT SIZE...\n");
        return 2;
    }
    size_t largest = 0;
    for (int i = 4; i < argc; ++i) {
        size_t size = strtoull(argv[i], NULL, 10);
        if (size > largest) largest = size;
    }
    char* data = malloc(largest + 1);
    if (!data) return 1;
    for (size_t i = 0; i < largest; ++i)
        data[i] = (char)(i * 131 + (i >> 9));
    char path[4096];
    for (int i = 4; i < argc; ++i) {
        const size_t size = strtoull(argv[i], NULL, 10);
        snprintf(path, sizeof path, "%s/%s_%d.%s", argv[1], argv[2], i - 4, argv[3]);
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            perror(path);
            return 1;
        }
        size_t done = 0;
        while (done < size) {
            ssize_t n = write(fd, data + done, size - done);
            if (n <= 0) {
                perror(path);
                return 1;
            }
            done += (size_t)n;
        }
        close(fd);
    }
    free(data);
    return 0;
}
