// Whether a word's string may be read 8 bytes at a time past a short word's end.
#ifndef TALLY_SET_STRING_READS_H
#define TALLY_SET_STRING_READS_H

#include "words.h"

namespace tally_set {

// Every string has io::padding bytes of room, so that 8 bytes may be read
// from the start of any word, where there are 8 or more.
inline constexpr bool reads_past_short_words = io::padding >= 8;

}  // namespace tally_set

#endif
