// CXStreamFilter.cpp - the filter base and the byte-string filter.
#include "io/CXStreamFilter.h"

#include <cstring>
#include <utility>

// A match still in a list unlinks itself, so deleting one directly leaves the list sound.
CXStreamFilter::FilterMatch::~FilterMatch() {
  if (CXLinkedList<FilterMatch>* list = m_link.List()) {
    list->Remove(&m_link);
  }
}

CXStreamFilter::~CXStreamFilter() {
  DestroyMatches();
}

void CXStreamFilter::SetStream(CXStream* stream) {
  m_stream = stream;
  // Matches found in the old stream are destroyed when the stream changes.
  DestroyMatches();
}

void CXStreamFilter::AdoptMatch(std::unique_ptr<FilterMatch> match) {
  // The list takes ownership: the match leaves the unique_ptr here and is deleted later by
  // DestroyMatches.
  m_matches.PushBack(&match.release()->m_link);
}

void CXStreamFilter::DestroyMatches() {
  // Each deletion unlinks the first node, so the loop ends once the list is empty.
  while (CXLinkedListNode<FilterMatch>* first = m_matches.First()) {
    delete first->Owner();  // Unlinks itself.
  }
}

CXStreamStringFilter::CXStreamStringFilter(CXStringArgument pattern)
    : m_pattern(pattern), m_window(new uint8_t[static_cast<size_t>(pattern.GetLength())]) {}

CXStreamStringFilter::~CXStreamStringFilter() = default;

std::unique_ptr<CXStreamFilter::FilterMatch> CXStreamStringFilter::FindNext() {
  const uint64_t length = static_cast<uint64_t>(m_pattern.GetLength());
  if (m_stream == nullptr || length == 0) {
    return nullptr;
  }
  const uint8_t* pattern = reinterpret_cast<const uint8_t*>(m_pattern.GetData());
  uint8_t* window = m_window.get();
  // The window starts filled with the first length bytes; a shorter stream has no match.
  if (m_stream->Read(window, length) < length) {
    return nullptr;
  }
  // The oldest byte of the ring sits at `oldest`; it lines up with the pattern's first.
  uint64_t oldest = 0;
  for (;;) {
    const uint64_t tail = length - oldest;
    // Ring compare example: length 4 and oldest 1 compare window[1..3] with pattern[0..2], then
    // window[0] with pattern[3].
    if (std::memcmp(window + oldest, pattern, tail) == 0 &&
        std::memcmp(window, pattern + tail, oldest) == 0) {
      // The match starts length bytes before the current position, which lies just after its last
      // byte.
      return std::make_unique<FilterMatch>(m_stream->GetPosition() - static_cast<int64_t>(length));
    }
    // The newest byte overwrites the oldest, then oldest moves on by one.
    if (m_stream->Read(window + oldest, 1) != 1) {
      return nullptr;
    }
    oldest = (oldest + 1) % length;
  }
}
