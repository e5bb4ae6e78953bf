// Whether a word's string may be read 8 bytes at a time past a short word's end.
#ifndef TALLY_SET_STRING_READS_H
#define TALLY_SET_STRING_READS_H

#include "words.h"

namespace tally_set {

// io::padding bytes may be read from the start of any string, past its
// end: 8 bytes of any word, where that is 8 or more.
inline constexpr bool reads_past_short_words = io::padding >= 8;

}  // namespace tally_set

#endif
