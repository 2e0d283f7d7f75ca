#include "core/line_list.h"

#include <cstring>
#include <stdexcept>

#include "core/error.h"

// Where the processor has SSE2 (every x86 that runs the program) the terminators are looked for sixteen
// bytes at a time; the byte loop below finishes the search and does all of it elsewhere.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define LINE_LIST_SSE2 1
#include <emmintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#else
#define LINE_LIST_SSE2 0
#endif

namespace {
constexpr size_t kMaxStorage = 0xFFFFFFFFu;

#if LINE_LIST_SSE2
unsigned LowestSetBit(unsigned mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}
#endif

// First CR, LF or NUL in [pos, end), or end: one pass over the bytes for all three.
const char* FindTerminator(const char* pos, const char* end) {
#if LINE_LIST_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  while (end - pos >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)), _mm_cmpeq_epi8(chunk, nul));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return pos + LowestSetBit(static_cast<unsigned>(mask));
    pos += 16;
  }
#endif
  while (pos < end && *pos != '\r' && *pos != '\n' && *pos != '\0') ++pos;
  return pos;
}
}  // namespace

void LineList::CheckIndex(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(spans_.size())) {
    throw UserError(msg::ListIndexOutOfBounds(index));
  }
}

std::string_view LineList::Get(std::int64_t index) const {
  CheckIndex(index);
  const Span& span = spans_[static_cast<size_t>(index)];
  return std::string_view(storage_.data() + span.offset, span.length);
}

LineList::Span LineList::Append(std::string_view text) {
  if (storage_.size() + text.size() + 2 > kMaxStorage) throw std::length_error("line list too long");
  const Span span{static_cast<std::uint32_t>(storage_.size()), static_cast<std::uint32_t>(text.size())};
  storage_.append(text).append("\r\n");
  return span;
}

void LineList::Put(std::int64_t index, std::string_view text) {
  CheckIndex(index);
  spans_[static_cast<size_t>(index)] = Append(text);
}

void LineList::Add(std::string_view text) { spans_.push_back(Append(text)); }

void LineList::Clear() {
  storage_.clear();
  spans_.clear();
  cut_at_nul_ = false;
}

void LineList::SetText(std::string_view bytes) {
  std::string copy;
  copy.reserve(bytes.size() + kEditRoom);
  copy.assign(bytes);
  TakeText(std::move(copy));
}

void LineList::TakeText(std::string&& bytes) {
  if (bytes.size() > kMaxStorage) throw std::length_error("line list too long");
  storage_ = std::move(bytes);
  Split();
}

void LineList::Split() {
  spans_.clear();
  cut_at_nul_ = false;
  if (storage_.empty()) return;
  const char* const begin = storage_.data();
  const char* end = begin + storage_.size();
  // A first guess at the line count saves most of the vector's regrowth on big files.
  spans_.reserve(storage_.size() / 32 + 16);
  const char* pos = begin;
  while (pos < end) {
    const char* stop = FindTerminator(pos, end);
    if (stop < end && *stop == '\0') end = stop;  // the content ends at the first NUL
    if (stop == pos && stop == end) break;
    spans_.push_back(Span{static_cast<std::uint32_t>(pos - begin), static_cast<std::uint32_t>(stop - pos)});
    pos = stop;
    // Past an optional CR and then an optional LF, without branches: mixed terminators would mispredict.
    if (pos < end) pos += *pos == '\r';
    if (pos < end) pos += *pos == '\n';
  }
  // Bytes from the first NUL on are dropped; the list remembers it so the file is not written back.
  if (end != begin + storage_.size()) {
    cut_at_nul_ = true;
    storage_.resize(static_cast<size_t>(end - begin));
  }
}

bool LineList::EndsWithCrLf(size_t end) const {
  return end + 2 <= storage_.size() && storage_[end] == '\r' && storage_[end + 1] == '\n';
}

std::string LineList::Text() const {
  size_t total = 0;
  for (const Span& span : spans_) total += span.length + 2;
  std::string text;
  text.reserve(total);
  ForEachPiece([&text](const char* data, size_t size) { text.append(data, size); });
  return text;
}
