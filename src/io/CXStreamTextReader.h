// CXStreamTextReader.h - a character reader for line-oriented text over a stream: line ends
// folded into CR, characters put back, words, lines and decimal numbers.
//
// Reads the stream byte by byte through its inline window; after a line has been read the
// stream stands right behind its line end. Threads: one at a time.
#pragma once

#include "io/CXStreamStaticBuffer.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <vector>

class CXStream;
class CXStringEdit;

// CR, LF, CR LF and LF CR each read as one CR; CR CR and LF LF as two. Once the text has
// shown a two-character line end, the reader takes the second half together with the
// first. A reader without a stream answers false to everything.
class CXStreamTextReader {
 public:
  explicit CXStreamTextReader(CXStream* stream) : m_stream(stream) {}

  // False at the end of the data, with c = 0.
  bool ReadChar(char& c);
  // The next ReadChar gives c again; a line end is restored with its partner.
  void UnreadChar(char c);
  // Pushed back without any line-end handling; returns c.
  char PushRaw(char c);
  // Skips spaces and tabs.
  void SkipBlanks();

  // Each reader empties text first. ReadDigits skips blanks and collects 0-9; true even
  // when none came.
  bool ReadDigits(CXStringEdit& text);
  // Skips blanks, drops a UTF-8 byte-order mark in front, and collects up to a blank or a
  // line end, which is consumed. True also at the end of the data.
  bool ReadWord(CXStringEdit& text);
  // Collects up to a line end, which is consumed. False only at the end of the data with
  // nothing collected.
  bool ReadLine(CXStringEdit& text);
  // Consumes a '-' when it comes next.
  bool ReadMinusSign();
  // Blanks, an optional '-' and decimal digits. False (value 0) without digits or out of
  // range.
  bool ReadInt64(int64_t& value);
  bool ReadUInt32(uint32_t& value);

 private:
  // The next byte from the put-back stack, else the stream.
  bool NextByte(char& c);

  CXStream* m_stream;         // Borrowed; the caller keeps it alive.
  char m_pendingLineEnd = 0;  // CR or LF returned as CR whose partner may still follow.
  bool m_pairsSeen = false;
  char m_lastChar = 0;
  std::vector<char> m_putBack;  // Read again last in, first out.
};

// A text reader over the bytes of a string, which it keeps alive.
class CXStringTextReader {
 public:
  explicit CXStringTextReader(CXString text);

  CXStreamTextReader& Reader() { return m_reader; }

 private:
  CXString m_text;
  CXStreamStaticBuffer m_view;  // Views m_text's bytes.
  CXStreamTextReader m_reader;  // Reads m_view.
};
