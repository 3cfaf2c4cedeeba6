// DNTranslator.cpp - the registry, the 24 built-in translators and DNData::Convert.
//
// DNData::Convert lives here rather than in DNData.cpp: any program that converts then links
// this file, and with it the static translators it needs and the holder that gives them
// their pairs at framework start-up.
#include "datanodes/DNTranslator.h"

#include "datanodes/DNBox2i.h"
#include "datanodes/DNColor.h"
#include "datanodes/DNStructType.h"
#include "datanodes/Vector2.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- Registry ----

constexpr size_t kRegistryGrowthStep = 128;

// Made by the first translator's constructor, freed when the last one leaves. Constant-
// initialised, so translators of any translation unit may register during static
// initialisation.
std::vector<DNTranslator*>* g_registry = nullptr;

// ---- Payload helpers ----

template <class T>
T ReadAt(const CXString& payload, int64_t index) {
  // Copies the index-th T out of the payload byte by byte, so the payload needs no alignment; the
  // caller must already have checked the length: element 2 of an int32_t payload is bytes 8 to 11.
  T value;
  std::memcpy(&value, payload.GetData() + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
  return value;
}

template <class T>
CXString PayloadOf(const T* values, size_t count) {
  // count elements become count * sizeof(T) bytes: three floats give a 12-byte payload.
  return CXString::FromBytes(values, static_cast<int64_t>(count * sizeof(T)));
}

// The same bytes under another kind, when the payload has the size the source kind needs.
CXResult CopyBytes(const DNData& source, int64_t size, DNKind targetKind, DNData& destination) {
  // Only the exact size passes. Any other length is BadData, not WrongKind, so DNData::Convert
  // returns it at once instead of trying another translator.
  if (source.GetPayload().GetLength() != size) {
    return CXResult::BadData;
  }
  destination = DNData(source.GetPayload(), targetKind);
  return CXResult::OK;
}

bool IsWholeElements(const DNData& source) {
  // Int and float elements are both taken as 4 bytes here: a 10-byte payload fails, and an empty
  // one passes with no elements.
  return source.GetPayload().GetLength() % 4 == 0;
}

// ---- Text parsing ----

bool IsBlank(char c) {
  // Only space and tab count; a newline or carriage return is text and makes a parse fail.
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The payload as text: an embedded zero byte ends it.
std::string_view TextOf(const DNData& source) {
  const CXString& payload = source.GetPayload();
  const char* data = payload.GetData();
  const size_t length = static_cast<size_t>(payload.GetLength());
  // A payload of "12", a zero byte and more bytes reads as "12"; without a zero byte the whole
  // payload is the text.
  const void* zero = std::memchr(data, 0, length);
  return std::string_view(data, zero != nullptr ? static_cast<const char*>(zero) - data : length);
}

void SkipBlanks(std::string_view text, size_t& position) {
  while (position < text.size() && IsBlank(text[position])) {
    ++position;
  }
}

// An optional '-' and at least one digit at position, within [minimum, maximum]; moves
// position behind it. No '+', no hexadecimal; leading zeros are fine.
bool ParseIntegerAt(std::string_view text,
                    size_t& position,
                    int64_t minimum,
                    int64_t maximum,
                    int64_t& value) {
  size_t cursor = position;
  // On any failure position is left where it was; a lone '-' fails because no digit follows.
  const bool negative = cursor < text.size() && text[cursor] == '-';
  if (negative) {
    ++cursor;
  }
  // The magnitude is gathered unsigned, so that the minimum of either range fits.
  const uint64_t limit =
      negative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : static_cast<uint64_t>(maximum);
  uint64_t magnitude = 0;
  const size_t firstDigit = cursor;
  while (cursor < text.size() && IsDigit(text[cursor])) {
    const uint64_t digit = static_cast<uint64_t>(text[cursor] - '0');
    // Stops before magnitude * 10 + digit could pass limit. For int32_t, limit is 2147483647 when
    // positive and -(minimum + 1) + 1 = 2147483648 when negative. With magnitude 214748364, digit
    // 7 passes, since (2147483647 - 7) / 10 = 214748364. Digit 8 fails when positive and passes
    // when negative, giving -2147483648.
    if (magnitude > (limit - digit) / 10) {
      return false;
    }
    magnitude = magnitude * 10 + digit;
    ++cursor;
  }
  if (cursor == firstDigit) {
    return false;
  }
  // 0 - magnitude wraps in unsigned arithmetic, so a magnitude equal to the negative limit casts
  // to the range minimum itself.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  position = cursor;
  return true;
}

// An optional '-', digits, optionally a '.' and more digits, with at least one digit in all;
// converted as scanf's "%f" would. Moves position behind it.
bool ParseFloatAt(std::string_view text, size_t& position, float& value) {
  // Accepts "-7", "3." and "-.5", and rejects "." and "-" for want of a digit. There is no '+' and
  // no exponent, so in "1e5" the scan stops at 'e'.
  size_t cursor = position;
  if (cursor < text.size() && text[cursor] == '-') {
    ++cursor;
  }
  size_t digits = 0;
  while (cursor < text.size() && IsDigit(text[cursor])) {
    ++cursor;
    ++digits;
  }
  if (cursor < text.size() && text[cursor] == '.') {
    ++cursor;
    while (cursor < text.size() && IsDigit(text[cursor])) {
      ++cursor;
      ++digits;
    }
  }
  if (digits == 0) {
    return false;
  }
  // The scanned span is copied into a std::string because strtof needs a zero-terminated text that
  // ends where the scan ended.
  const std::string number(text.substr(position, cursor - position));
  value = std::strtof(number.c_str(), nullptr);
  position = cursor;
  return true;
}

// Blanks, one integer, blanks, and nothing else.
bool ParseIntegerText(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value) {
  // An empty text fails, " 42 " gives 42, and "42x" and "4 2" fail on the text left over.
  size_t position = 0;
  SkipBlanks(text, position);
  if (!ParseIntegerAt(text, position, minimum, maximum, value)) {
    return false;
  }
  SkipBlanks(text, position);
  return position == text.size();
}

// Elements separated by commas, each with blanks around it. An empty text, an empty element
// or anything else between the elements fails.
template <class Element, class ParseElement>
bool ParseList(std::string_view text, std::vector<Element>& elements, ParseElement parse) {
  // Each failure returns at once, leaving the elements parsed so far in the vector; callers pass a
  // fresh vector and drop it on failure. "1, 2,3" gives three elements, while "1,,2", "1," and ""
  // fail.
  size_t position = 0;
  for (;;) {
    SkipBlanks(text, position);
    Element element{};
    if (!parse(text, position, element)) {
      return false;
    }
    elements.push_back(element);
    SkipBlanks(text, position);
    if (position == text.size()) {
      return true;
    }
    if (text[position] != ',') {
      return false;
    }
    ++position;
  }
}

bool ParseInt32At(std::string_view text, size_t& position, int32_t& value) {
  int64_t wide = 0;
  if (!ParseIntegerAt(text, position, std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max(), wide)) {
    return false;
  }
  // The range check above makes this narrowing exact.
  value = static_cast<int32_t>(wide);
  return true;
}

// The number as "%g" would write it, moved into target.
void AssignFormattedFloat(CXString& target, CXStringArgument format, float value) {
  CXStringEdit edit;
  static_cast<void>(edit.AppendFormat(format, static_cast<double>(value)));  // Never rejected.
  AssignEdit(target, edit);
}

// ---- Conversions ----

CXResult FloatsToColor(const DNData& source, DNData& destination) {
  const int64_t length = source.GetPayload().GetLength();
  if (length != 12 && length != 16) {
    return CXResult::BadData;
  }
  // Twelve bytes fill the first three channels and keep the fourth at 1.0, sixteen bytes overwrite
  // all four, and any other length is BadData.
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // Three floats give an opaque colour.
  std::memcpy(channels, source.GetPayload().GetData(), static_cast<size_t>(length));
  destination = DNData(PayloadOf(channels, 4), DNStructTypeOf<DNColor>().GetKind());
  return CXResult::OK;
}

CXResult IntToFloat(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 4) {
    return CXResult::BadData;
  }
  // Ints beyond 2^24 may round: 16777217 becomes 16777216.0f.
  destination = DNData::FromFloat(static_cast<float>(ReadAt<int32_t>(source.GetPayload(), 0)));
  return CXResult::OK;
}

CXResult IntsToFloats(const DNData& source, DNData& destination) {
  if (!IsWholeElements(source)) {
    return CXResult::BadData;
  }
  const int64_t count = source.GetPayload().GetLength() / 4;
  // An empty payload gives an empty float array.
  std::vector<float> values(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    values[static_cast<size_t>(i)] = static_cast<float>(ReadAt<int32_t>(source.GetPayload(), i));
  }
  destination = DNData(PayloadOf(values.data(), values.size()), kDNKindFloatArray);
  return CXResult::OK;
}

CXResult IntToString(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 4) {
    return CXResult::BadData;
  }
  CXString text;
  AssignFormattedInt(text, "%d", ReadAt<int32_t>(source.GetPayload(), 0));
  destination = DNData::FromCXString(std::move(text));
  return CXResult::OK;
}

CXResult StringToInt(const DNData& source, DNData& destination) {
  int64_t value = 0;
  // Text that does not parse is WrongKind, so DNData::Convert goes on to another route; this
  // includes a number outside int32_t such as "2147483648".
  if (!ParseIntegerText(TextOf(source), std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max(), value)) {
    return CXResult::WrongKind;
  }
  destination = DNData::FromInt(static_cast<int32_t>(value));
  return CXResult::OK;
}

CXResult FloatToString(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 4) {
    return CXResult::BadData;
  }
  CXString text;
  // "%g" keeps six significant digits: 3.14159274f gives "3.14159" and 1e7f gives "1e+07".
  AssignFormattedFloat(text, "%g", ReadAt<float>(source.GetPayload(), 0));
  destination = DNData::FromCXString(std::move(text));
  return CXResult::OK;
}

CXResult StringToFloat(const DNData& source, DNData& destination) {
  // Blanks, one number, blanks and nothing else: "-0.5 " gives -0.5, and "1e5" fails on the
  // leftover "e5".
  const std::string_view text = TextOf(source);
  size_t position = 0;
  SkipBlanks(text, position);
  float value = 0.0f;
  if (!ParseFloatAt(text, position, value)) {
    return CXResult::WrongKind;
  }
  SkipBlanks(text, position);
  if (position != text.size()) {
    return CXResult::WrongKind;
  }
  destination = DNData::FromFloat(value);
  return CXResult::OK;
}

CXResult FloatsToString(const DNData& source, DNData& destination) {
  if (!IsWholeElements(source)) {
    return CXResult::BadData;
  }
  const int64_t count = source.GetPayload().GetLength() / 4;
  CXStringEdit edit;
  for (int64_t i = 0; i < count; ++i) {
    const double value = ReadAt<float>(source.GetPayload(), i);
    // "%f" always writes six decimals, unlike "%g" in FloatToString: floats 1 and 0.5 give
    // "1.000000, 0.500000", and an empty payload gives an empty text.
    static_cast<void>(edit.AppendFormat(i == 0 ? "%f" : ", %f", value));  // Never rejected.
  }
  destination = DNData::FromCXString(FromEdit(edit));
  return CXResult::OK;
}

CXResult StringToFloats(const DNData& source, DNData& destination) {
  std::vector<float> values;
  // ParseList fails on an empty text, so text never yields an empty float array; "1.5, -2" gives
  // an 8-byte array.
  if (!ParseList(TextOf(source), values, ParseFloatAt)) {
    return CXResult::WrongKind;
  }
  destination = DNData(PayloadOf(values.data(), values.size()), kDNKindFloatArray);
  return CXResult::OK;
}

CXResult BoolToString(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 1) {
    return CXResult::BadData;
  }
  // Any non-zero byte reads as true; the capitalised words still convert back, because
  // StringToBool folds case.
  destination = DNData::FromString(source.GetPayload().GetData()[0] != 0 ? "True" : "False");
  return CXResult::OK;
}

CXResult StringToBool(const DNData& source, DNData& destination) {
  std::string text(TextOf(source));
  // Only ASCII letters are folded, and blanks are not skipped: "TRUE" and "0" pass, while " true"
  // and "yes" are WrongKind.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (text == "true" || text == "1") {
    destination = DNData::FromBool(true);
    return CXResult::OK;
  }
  if (text == "false" || text == "0") {
    destination = DNData::FromBool(false);
    return CXResult::OK;
  }
  return CXResult::WrongKind;
}

CXResult IntsToString(const DNData& source, DNData& destination) {
  if (!IsWholeElements(source)) {
    return CXResult::BadData;
  }
  const int64_t count = source.GetPayload().GetLength() / 4;
  CXStringEdit edit;
  for (int64_t i = 0; i < count; ++i) {
    const int32_t value = ReadAt<int32_t>(source.GetPayload(), i);
    // Elements are joined by ", ": ints 1, -2 and 3 give "1, -2, 3".
    static_cast<void>(edit.AppendFormat(i == 0 ? "%d" : ", %d", value));  // Never rejected.
  }
  destination = DNData::FromCXString(FromEdit(edit));
  return CXResult::OK;
}

CXResult StringToInts(const DNData& source, DNData& destination) {
  std::vector<int32_t> values;
  // Each element must fit int32_t; one out-of-range element fails the whole text.
  if (!ParseList(TextOf(source), values, ParseInt32At)) {
    return CXResult::WrongKind;
  }
  destination = DNData(PayloadOf(values.data(), values.size()), kDNKindIntArray);
  return CXResult::OK;
}

CXResult Int64ToString(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 8) {
    return CXResult::BadData;
  }
  CXString text;
  AssignFormattedInt64(text, "%lld", ReadAt<int64_t>(source.GetPayload(), 0));
  destination = DNData::FromCXString(std::move(text));
  return CXResult::OK;
}

CXResult StringToInt64(const DNData& source, DNData& destination) {
  int64_t value = 0;
  if (!ParseIntegerText(TextOf(source), std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max(), value)) {
    return CXResult::WrongKind;
  }
  destination = DNData::FromInt64(value);
  return CXResult::OK;
}

CXResult IntToInt64(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 4) {
    return CXResult::BadData;
  }
  // Widening from 4 to 8 bytes is always exact.
  destination = DNData::FromInt64(ReadAt<int32_t>(source.GetPayload(), 0));
  return CXResult::OK;
}

CXResult Int64ToInt(const DNData& source, DNData& destination) {
  if (source.GetPayload().GetLength() != 8) {
    return CXResult::BadData;
  }
  const int64_t value = ReadAt<int64_t>(source.GetPayload(), 0);
  // A value outside int32_t, such as 4294967296, is WrongKind rather than BadData, so
  // DNData::Convert still tries other routes.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return CXResult::WrongKind;
  }
  destination = DNData::FromInt(static_cast<int32_t>(value));
  return CXResult::OK;
}

// ---- The translators, in registry order ----

class DNTranslator_Box2i_INTS final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    // Exactly 16 bytes, which the int array side reads as four 4-byte elements; no element is
    // looked at.
    return CopyBytes(source, 16, kDNKindIntArray, destination);
  }
};

class DNTranslator_INTS_Box2i final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    // Only an int array of exactly four elements passes; three or five elements are BadData.
    return CopyBytes(source, 16, DNStructTypeOf<DNBox2i>().GetKind(), destination);
  }
};

class DNTranslator_Vector2i_INTS final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    return CopyBytes(source, 8, kDNKindIntArray, destination);
  }
};

class DNTranslator_INTS_Vector2i final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    // Only two elements exactly pass.
    return CopyBytes(source, 8, DNStructTypeOf<Vector2i>().GetKind(), destination);
  }
};

class DNTranslator_Vector2_FLOATS final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    return CopyBytes(source, 8, kDNKindFloatArray, destination);
  }
};

class DNTranslator_FLOATS_Vector2 final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    return CopyBytes(source, 8, DNStructTypeOf<Vector2>().GetKind(), destination);
  }
};

class DNTranslator_CXColor_FLOATS final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    // Exactly 16 bytes here, while the reverse, FloatsToColor, also takes 12.
    return CopyBytes(source, 16, kDNKindFloatArray, destination);
  }
};

class DNTranslator_FLOATS_CXColor final : public DNTranslator {
 public:
  CXResult Convert(const DNData& source, DNData& destination) const override {
    return FloatsToColor(source, destination);
  }
};

// The translators whose work is one plain function.
template <CXResult (*Function)(const DNData&, DNData&)>
class DNFunctionTranslator : public DNTranslator {
 public:
  // Each alias below is its own final class, so each global object below is a separate registry
  // entry with its own kind pair.
  CXResult Convert(const DNData& source, DNData& destination) const override {
    return Function(source, destination);
  }
};

class DNTranslator_INT_FLOAT final : public DNFunctionTranslator<IntToFloat> {};
class DNTranslator_INTS_FLOATS final : public DNFunctionTranslator<IntsToFloats> {};
class DNTranslator_INT_STRING final : public DNFunctionTranslator<IntToString> {};
class DNTranslator_STRING_INT final : public DNFunctionTranslator<StringToInt> {};
class DNTranslator_FLOAT_STRING final : public DNFunctionTranslator<FloatToString> {};
class DNTranslator_STRING_FLOAT final : public DNFunctionTranslator<StringToFloat> {};
class DNTranslator_FLOATS_STRING final : public DNFunctionTranslator<FloatsToString> {};
class DNTranslator_STRING_FLOATS final : public DNFunctionTranslator<StringToFloats> {};
class DNTranslator_BOOL_STRING final : public DNFunctionTranslator<BoolToString> {};
class DNTranslator_STRING_BOOL final : public DNFunctionTranslator<StringToBool> {};
class DNTranslator_INTS_STRING final : public DNFunctionTranslator<IntsToString> {};
class DNTranslator_STRING_INTS final : public DNFunctionTranslator<StringToInts> {};
class DNTranslator_INT64_STRING final : public DNFunctionTranslator<Int64ToString> {};
class DNTranslator_STRING_INT64 final : public DNFunctionTranslator<StringToInt64> {};
class DNTranslator_INT_INT64 final : public DNFunctionTranslator<IntToInt64> {};
class DNTranslator_INT64_INT final : public DNFunctionTranslator<Int64ToInt> {};

// Definition order is registry order, and so the order in which conversions try them.
DNTranslator_Box2i_INTS g_box2iInts;
DNTranslator_INTS_Box2i g_intsBox2i;
DNTranslator_Vector2i_INTS g_vector2iInts;
DNTranslator_INTS_Vector2i g_intsVector2i;
DNTranslator_Vector2_FLOATS g_vector2Floats;
DNTranslator_FLOATS_Vector2 g_floatsVector2;
DNTranslator_CXColor_FLOATS g_colorFloats;
DNTranslator_FLOATS_CXColor g_floatsColor;
DNTranslator_INT_FLOAT g_intFloat;
DNTranslator_INTS_FLOATS g_intsFloats;
DNTranslator_INT_STRING g_intString;
DNTranslator_STRING_INT g_stringInt;
DNTranslator_FLOAT_STRING g_floatString;
DNTranslator_STRING_FLOAT g_stringFloat;
DNTranslator_FLOATS_STRING g_floatsString;
DNTranslator_STRING_FLOATS g_stringFloats;
DNTranslator_BOOL_STRING g_boolString;
DNTranslator_STRING_BOOL g_stringBool;
DNTranslator_INTS_STRING g_intsString;
DNTranslator_STRING_INTS g_stringInts;
DNTranslator_INT64_STRING g_int64String;
DNTranslator_STRING_INT64 g_stringInt64;
DNTranslator_INT_INT64 g_intInt64;
DNTranslator_INT64_INT g_int64Int;

// Kinds are given here, after static initialisation, rather than in the constructors. The struct
// kinds are read from DNStructType records in another translation unit, whose constructors may not
// have run yet while this file's globals are built.
void StoreTranslatorPairs() {
  const DNKind box2i = DNStructTypeOf<DNBox2i>().GetKind();
  const DNKind vector2i = DNStructTypeOf<Vector2i>().GetKind();
  const DNKind vector2 = DNStructTypeOf<Vector2>().GetKind();
  const DNKind color = DNStructTypeOf<DNColor>().GetKind();
  g_box2iInts.SetKinds(box2i, kDNKindIntArray);
  g_intsBox2i.SetKinds(kDNKindIntArray, box2i);
  g_vector2iInts.SetKinds(vector2i, kDNKindIntArray);
  g_intsVector2i.SetKinds(kDNKindIntArray, vector2i);
  g_vector2Floats.SetKinds(vector2, kDNKindFloatArray);
  g_floatsVector2.SetKinds(kDNKindFloatArray, vector2);
  g_colorFloats.SetKinds(color, kDNKindFloatArray);
  g_floatsColor.SetKinds(kDNKindFloatArray, color);
  g_intFloat.SetKinds(kDNKindInt, kDNKindFloat);
  g_intsFloats.SetKinds(kDNKindIntArray, kDNKindFloatArray);
  g_intString.SetKinds(kDNKindInt, kDNKindString);
  g_stringInt.SetKinds(kDNKindString, kDNKindInt);
  g_floatString.SetKinds(kDNKindFloat, kDNKindString);
  g_stringFloat.SetKinds(kDNKindString, kDNKindFloat);
  g_floatsString.SetKinds(kDNKindFloatArray, kDNKindString);
  g_stringFloats.SetKinds(kDNKindString, kDNKindFloatArray);
  g_boolString.SetKinds(kDNKindBool, kDNKindString);
  g_stringBool.SetKinds(kDNKindString, kDNKindBool);
  g_intsString.SetKinds(kDNKindIntArray, kDNKindString);
  g_stringInts.SetKinds(kDNKindString, kDNKindIntArray);
  g_int64String.SetKinds(kDNKindInt64, kDNKindString);
  g_stringInt64.SetKinds(kDNKindString, kDNKindInt64);
  g_intInt64.SetKinds(kDNKindInt, kDNKindInt64);
  g_int64Int.SetKinds(kDNKindInt64, kDNKindInt);
}

// Made when the framework starts: from then on every entry point converts, none has to
// remember a call of its own. It sits in this file, which every converting program links,
// so the linker never leaves it out of the static library.
struct DNTranslatorPairs {
  // Goes through InitialiseDNTranslators, so a direct call before or after this one still stores
  // the pairs only once.
  DNTranslatorPairs() { InitialiseDNTranslators(); }
};
CXGlobal<DNTranslatorPairs> g_translatorPairs;

}  // namespace

DNTranslator::DNTranslator() {
  // g_registry is a plain pointer that is null before any dynamic initialisation, so the first
  // translator of any translation unit finds it null and makes the vector.
  if (g_registry == nullptr) {
    g_registry = new std::vector<DNTranslator*>();
  }
  std::vector<DNTranslator*>& registry = *g_registry;
  // Capacity grows to the next multiple of 128 when full: the first registration reserves 128, so
  // the 24 translators here need one allocation, and the 129th reserves 256.
  if (registry.size() == registry.capacity()) {
    registry.reserve(registry.size() + kRegistryGrowthStep - registry.size() % kRegistryGrowthStep);
  }
  registry.push_back(this);
}

DNTranslator::~DNTranslator() {
  if (g_registry == nullptr) {
    return;
  }
  std::vector<DNTranslator*>& registry = *g_registry;
  // Every slot holding this translator goes. When none are left, the vector is freed and
  // g_registry reset, so a later constructor makes a new one.
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
  if (registry.empty()) {
    delete g_registry;
    g_registry = nullptr;
  }
}

size_t DNTranslator::GetCount() {
  // Zero when nothing is registered, so loops over GetAt do not run.
  return g_registry != nullptr ? g_registry->size() : 0;
}

DNTranslator* DNTranslator::GetAt(size_t index) {
  // The index must be below GetCount(); it is not checked here.
  return (*g_registry)[index];
}

void InitialiseDNTranslators() {
  // The pairs are stored once; a caller on another thread meanwhile waits until they are.
  static const bool stored = [] {
    StoreTranslatorPairs();
    return true;
  }();
  static_cast<void>(stored);
}

CXResult DNData::Convert(const DNData& source, DNKind target, DNData& destination) {
  const DNKind sourceKind = source.m_kind;
  // The same kind is copied as is: no translator runs and the payload size is not checked.
  if (target == sourceKind) {
    destination = source;
    return CXResult::OK;
  }
  // An empty payload converts to kDNKindNone by clearing destination; a non-empty one goes to the
  // search like any other target.
  if (target == kDNKindNone && source.m_payload.IsEmpty()) {
    destination.Clear();
    return CXResult::OK;
  }
  const size_t count = DNTranslator::GetCount();
  // Results go through a temporary: destination may be source itself, and a failure other
  // than WrongKind must leave it as the caller passed it.
  DNData result;
  // Direct translators are tried in registry order. A WrongKind outcome passes to the next one
  // with the same pair, and any other outcome ends the call; on a failure other than WrongKind,
  // destination stays untouched.
  for (size_t i = 0; i < count; ++i) {
    const DNTranslator* direct = DNTranslator::GetAt(i);
    if (direct->GetSourceKind() != sourceKind || direct->GetTargetKind() != target) {
      continue;
    }
    const CXResult outcome = direct->Convert(source, result);
    if (outcome == CXResult::WrongKind) {
      continue;
    }
    if (outcome == CXResult::OK) {
      destination = std::move(result);
    }
    return outcome;
  }
  // No direct translator succeeded, so routes of two steps through one middle kind are tried, with
  // first steps and then second steps in registry order. Int64 to Float has no direct translator
  // and goes Int64 to String, giving "5", then String to Float, giving 5.0f. That route wins
  // because the Int64 to String translator precedes Int64 to Int in the registry.
  for (size_t a = 0; a < count; ++a) {
    const DNTranslator* first = DNTranslator::GetAt(a);
    if (first->GetSourceKind() != sourceKind) {
      continue;
    }
    // The first step runs once, and only when a second step can follow it.
    bool firstRan = false;
    CXResult firstOutcome = CXResult::WrongKind;
    DNData middle;
    for (size_t b = 0; b < count; ++b) {
      const DNTranslator* second = DNTranslator::GetAt(b);
      if (second->GetSourceKind() != first->GetTargetKind() || second->GetTargetKind() != target) {
        continue;
      }
      if (!firstRan) {
        // The first step's result, middle, is reused for every second step tried after it.
        firstOutcome = first->Convert(source, middle);
        firstRan = true;
      }
      if (firstOutcome == CXResult::WrongKind) {
        // The first step rejected the source: move on to the next first step.
        break;
      }
      if (firstOutcome != CXResult::OK) {
        // A failure other than WrongKind, such as BadData from a wrong payload size, ends the call
        // and leaves destination as passed.
        return firstOutcome;
      }
      const CXResult outcome = second->Convert(middle, result);
      if (outcome == CXResult::WrongKind) {
        // The second step rejected middle, but another second step with the same pair may still
        // take it.
        continue;
      }
      if (outcome == CXResult::OK) {
        destination = std::move(result);
      }
      return outcome;
    }
  }
  // Routes are at most two steps long. Bool to Int ends here: Bool to String gives "True", String
  // to Int rejects it, and no other route exists. Destination is then cleared, unlike on the other
  // failures.
  destination.Clear();
  return CXResult::WrongKind;
}
