#!/bin/sh
# Renders icons/marlune.svg into the PNG icons beside it (16 to 256 pixels), with librsvg and
# cairo (the runtime libraries librsvg2-2 and libcairo2 are enough) and a C compiler.
# Run it again after changing the drawing; the PNGs are committed.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/render.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
/* The few calls used, declared here so that no development package is needed. */
typedef struct { double x, y, width, height; } RsvgRectangle;
void* rsvg_handle_new_from_file(const char* file, void** error);
int rsvg_handle_render_document(void* handle, void* cr, const RsvgRectangle* viewport, void** error);
void* cairo_image_surface_create(int format, int width, int height);
void* cairo_create(void* surface);
void cairo_destroy(void* cr);
int cairo_surface_write_to_png(void* surface, const char* file);
void cairo_surface_destroy(void* surface);
void g_object_unref(void* object);

int main(int argc, char* argv[]) {
    if (argc != 4)
        return 2;
    const int size = atoi(argv[2]);
    void* handle = rsvg_handle_new_from_file(argv[1], NULL);
    if (!handle)
        return 1;
    void* surface = cairo_image_surface_create(0 /* ARGB32 */, size, size);
    void* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, size, size};
    const int ok = rsvg_handle_render_document(handle, cr, &viewport, NULL);
    cairo_destroy(cr);
    const int written = ok && cairo_surface_write_to_png(surface, argv[3]) == 0;
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return written ? 0 : 1;
}
C
lib=/usr/lib/x86_64-linux-gnu
cc -o "$work/render" "$work/render.c" "$lib/librsvg-2.so.2" "$lib/libcairo.so.2" "$lib/libgobject-2.0.so.0"
for size in 16 32 48 64 128 256; do
  "$work/render" "$here/icons/marlune.svg" "$size" "$here/icons/marlune-$size.png"
done
