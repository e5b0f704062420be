// Keeps JPEGs with over-full Huffman tables away from the packaged stb_image 2.27, which does not bound a
// table's symbol count: a table that declares more than 256 symbols overwrites the decoder's lookup data.
#pragma once

#include <cstdio>

// Whether every Huffman table that the decoder could read from the file declares at most 256 symbols. Files
// that the decoder does not take for JPEGs pass. Reads from the start of the file and leaves it there.
bool jpegHuffmanTablesFit(std::FILE* file);
