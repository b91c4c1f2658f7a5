// Images: the TarnImage pixel record, PNG reading (file or memory) into 8-bit
// images with conversion to a requested format, PNG writing (file or memory),
// JPEG writing, and small helpers. No shared state: any single thread.
#pragma once

#include "utilTypes.h"

// Pixel formats, as the OpenGL values; 0 means "not chosen".
enum TarnTextureFormat {
    TextureFormat_None = 0,
    TextureFormat_OneChannel = 6403,
    TextureFormat_RGB = 6407,
    TextureFormat_RGBA = 6408,
};

// Largest width or height a decoded PNG may have; larger headers are refused.
#define TARN_IMAGE_MAX_SIDE 16384

// Pixels and their layout. The record and its pixel block are heap
// allocations (malloc) owned by the image and released by tarnImageFree.
struct TarnImage {
    u8* data;           // rows top to bottom, width * bytesPerPixel bytes each, no padding
    int size[2];        // width, height in pixels
    int bytesPerPixel;  // 1, 3 or 4
    TarnTextureFormat format;
};

// getImageEx(file, null, 0, format).
TarnImage* getImage(const char* file, TarnTextureFormat& format);
// Reads the PNG named name, or the PNG bytes in mem when mem is not null (the
// name then only gives the extension, which must be "png" in any case),
// converts it to the format chosen from the request in format (0 keeps the
// image's own) and stores the final format in format. Null (with a message)
// on a missing or unsupported extension or a failed decode; format unchanged then.
TarnImage* getImageEx(const char* name, const u8* mem, int mem_size, TarnTextureFormat& format);
// True when the text after the last '.' of name is "png" in any case; false
// for null or a name without '.'.
bool isValidType(const char* name);
// Decodes the PNG file (through the file wrapper, so pack entries work) into
// an 8-bit image: one channel (grey, or the alpha of grey+alpha), RGB or RGBA.
// Null on any failure, with nothing left allocated.
TarnImage* pngRead(const char* file);
// As pngRead over size bytes at mem; null for null mem or fewer than 8 bytes.
TarnImage* pngReadFromMem(const u8* mem, int size);
// Writes the image as an 8-bit PNG (compression level 1). The file is written
// whole to a temporary file and renamed over the target, so a failure leaves
// any old file as it was. False for a null image, an empty size, a format
// other than one channel, RGB or RGBA, or a failed write.
bool pngWrite(const char* file, TarnImage* image);
// Encodes the image as pngWrite does into a new malloc'd buffer handed to the
// caller in out (who frees it) with its length in out_size. False (out null,
// out_size 0) on the same failures.
bool pngWriteToMem(u8*& out, int& out_size, TarnImage* image);
// pngWrite.
bool saveImage(const char* file, TarnImage* image);
// Writes the image as a JPEG of the given quality (libjpeg's 0-100 scale).
// RGB and RGBA images are written as RGB; one-channel images as grey
// replicated to RGB. Written whole, then renamed like pngWrite. False (with
// no file left) on a null or empty image, an unknown format or a failure.
bool WriteJPEG(const char* file, TarnImage* image, int quality);
// Reverses the order of the rows in place; nothing for null.
void flipImage(TarnImage* image);
// Frees the pixels and the record and nulls the caller's pointer; nothing for null.
void tarnImageFree(TarnImage*& image);
// A new image with the same size, bytes per pixel and format and a copy of
// the pixels; null for null.
TarnImage* tarnImageDup(const TarnImage* image);
// A new image of w x h with uninitialised pixels of the given format (which
// must be one channel, RGB or RGBA: check "0"). The caller guarantees w, h > 0.
TarnImage* tarnImageCreate(int w, int h, TarnTextureFormat format);
// Bytes per pixel: RGB 3, RGBA 4, one channel 1; any other value fails the check "0".
int bytesFromFormat(TarnTextureFormat format);
// The smallest power of two at or above n, capped at max unless max is -1.
// For n <= 0 prints an error and returns 0.
int roundUpToAPowerOf2(int n, int max);
