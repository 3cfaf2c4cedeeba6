// CXStreamFilter.h - forward scanners that report where something occurs in a stream.
//
// A filter reads its stream once, never seeking back; each find is a match object that
// records its position. Threads: one thread at a time, as for the stream.
#pragma once

#include "io/CXStream.h"
#include "foundation/CXLinkedList.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <memory>

class CXStreamFilter {
 public:
  // One occurrence. A match in a filter's list dies with the filter (or its next
  // SetStream); one handed to a caller belongs to the caller.
  class FilterMatch {
   public:
    explicit FilterMatch(int64_t position) : m_position(position) {}
    // Unlinks the match from the list it is in.
    virtual ~FilterMatch();

    FilterMatch(const FilterMatch&) = delete;
    FilterMatch& operator=(const FilterMatch&) = delete;

    // The stream position of the match's first byte.
    int64_t GetPosition() const { return m_position; }
    bool IsInList() const { return m_link.IsLinked(); }

   private:
    friend class CXStreamFilter;

    int64_t m_position;
    CXLinkedListNode<FilterMatch> m_link{this};
  };

  CXStreamFilter() = default;
  // Destroys the matches in the list, first to last.
  virtual ~CXStreamFilter();

  CXStreamFilter(const CXStreamFilter&) = delete;
  CXStreamFilter& operator=(const CXStreamFilter&) = delete;

  // Scans `stream` (not owned; kept alive by the caller) from its current position on, and
  // destroys the matches in the list.
  virtual void SetStream(CXStream* stream);
  // The next match after the stream's position, which then stands right after it; null
  // when the stream ends first.
  virtual std::unique_ptr<FilterMatch> FindNext() = 0;

  // Puts a match into the filter's list, which then owns it.
  void AdoptMatch(std::unique_ptr<FilterMatch> match);
  bool HasMatches() const { return !m_matches.IsEmpty(); }

 protected:
  CXStream* m_stream = nullptr;

 private:
  void DestroyMatches();

  CXLinkedList<FilterMatch> m_matches;
};

// Finds a fixed byte string; matches do not overlap.
class CXStreamStringFilter : public CXStreamFilter {
 public:
  // An empty pattern finds nothing: it would match endlessly at one position.
  explicit CXStreamStringFilter(CXStringArgument pattern);
  ~CXStreamStringFilter() override;

  std::unique_ptr<FilterMatch> FindNext() override;

 private:
  CXString m_pattern;
  // The last bytes read, as a ring as long as the pattern.
  std::unique_ptr<uint8_t[]> m_window;
};
