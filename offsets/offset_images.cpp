#include "offsets/offset_images.h"

uint8_t OffsetReadImage[OffsetAreaSize];
uint8_t OffsetWriteImage[OffsetAreaSize];
