#include "catalogue/ZEM_classes.h"

// The records are plain values; this unit anchors the library that carries them.
static_assert(sizeof(TAlbumItem) > 0 && sizeof(TTrackItem) > 0);
