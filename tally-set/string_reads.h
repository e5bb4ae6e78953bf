// Whether a word's string may be read 8 bytes at a time past a short word's end.
#ifndef TALLY_SET_STRING_READS_H
#define TALLY_SET_STRING_READS_H

#include "reader.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALLY_SET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_SET_ASAN 1
#endif
#endif
// libc++ under the address sanitizer marks the room past a string's end as
// not to be read.
#if defined(TALLY_SET_ASAN) && defined(_LIBCPP_VERSION)
#define TALLY_SET_MARKED_STRINGS 1
#else
#define TALLY_SET_MARKED_STRINGS 0
#endif

namespace tally_set {

// Every string has 16 bytes of room (see io::detail::string_room), so that
// 8 bytes may be read from the start of any word, unless that room is marked.
inline constexpr bool reads_past_short_words = io::detail::string_room >= 15 &&
                                               !TALLY_SET_MARKED_STRINGS;

}  // namespace tally_set

#endif
