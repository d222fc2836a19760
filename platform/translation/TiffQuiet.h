// Private to the translation kit. libtiff prints every odd tag and every
// error of every file it reads on stderr unless told otherwise; its handlers
// are process-wide, so this is called once, before the first TIFF is read.
// (Kept apart because tiffio.h declares integer types of the same names as
// the kits' own.)
#pragma once

void SilenceLibtiff();
