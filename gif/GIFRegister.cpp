// Registration of the GIF graphic with the picture class.
#include "gif/GIFImage.h"
#include "platform/formats/Picture.h"

void RegisterGIFFormat() {
    RegisterFileFormat("gif", GIFFileFormatDescription, [] { return std::make_unique<TGIFImage>(); });
}
