#include "translation/TiffQuiet.h"

#include <tiffio.h>

void SilenceLibtiff() {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}
