# The BMP reader, the ABGR8888 float round trip and DrawBitmapRect, each against memcpy of
# the same pixel bytes; DrawBitmapRect also against GDI's halftone StretchBlt.
add_executable(bitmap_bench BitmapBench.cpp)
target_link_libraries(bitmap_bench PRIVATE graphics gdi32)
