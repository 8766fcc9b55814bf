// Builds table files from bytes, so that a test shows what is on disk: the
// header, the descriptors and the records exactly as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jq::test {

// A field as its descriptor stores it. The builder takes each field's width in a record from the
// letter together with these bytes (see used_length), not from length alone.
struct FieldSpec {
  std::string name;
  char letter;
  std::uint8_t length;    // descriptor byte 16
  std::uint8_t decimals;  // descriptor byte 17
};

// Little-endian, low byte first: le16(0x0123) gives the bytes 0x23 then 0x01. Only the low 16 bits
// of v are written.
inline std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>((v >> 24) & 0xFF)};
}

// Header settings and raw records are collected through chained setters, and bytes() lays them out
// in file order. header_length, record_length and the two offset methods work out the same sizes
// that bytes() writes, so a test can point into the very file it built.
class DbfBuilder {
 public:
  explicit DbfBuilder(std::vector<FieldSpec> fields) : fields_(std::move(fields)) {}

  DbfBuilder& version(std::uint8_t v) {
    version_ = v;
    return *this;
  }
  DbfBuilder& flags(std::uint8_t f) {
    flags_ = f;
    return *this;
  }
  DbfBuilder& code_page(std::uint8_t c) {
    code_page_ = c;
    return *this;
  }
  // Overrides the count written in the header. Without it the count is the number of records
  // added, so this lets the header disagree with the records actually present.
  DbfBuilder& stored_count(std::uint32_t n) {
    stored_count_ = n;
    has_stored_count_ = true;
    return *this;
  }
  // Each part is one byte, written as given; the defaults are 99, 7 and 15.
  DbfBuilder& date(std::uint8_t y, std::uint8_t m, std::uint8_t d) {
    year_ = y;
    month_ = m;
    day_ = d;
    return *this;
  }
  // Bytes between the terminator and the first record.
  DbfBuilder& extra_header_bytes(std::size_t n) {
    extra_ = n;
    return *this;
  }
  // Leaves out the 0x0D byte after the descriptors. header_length drops by one with it, so offsets
  // still match the bytes.
  DbfBuilder& no_terminator() {
    terminator_ = false;
    return *this;
  }
  // A whole record: deletion flag followed by the field bytes.
  DbfBuilder& record(std::string bytes) {
    records_.push_back(std::move(bytes));
    return *this;
  }
  DbfBuilder& eof_byte(bool on) {
    eof_ = on;
    return *this;
  }

  // 32 bytes of file header, 32 per descriptor, one for the terminator and then the extra bytes:
  // two fields with a terminator and no extra give 32 + 64 + 1 = 97.
  std::uint16_t header_length() const {
    return static_cast<std::uint16_t>(32 + 32 * fields_.size() + (terminator_ ? 1 : 0) + extra_);
  }
  // One byte for the deletion flag plus each field's used width: a 'C' of length 10 and an 'L'
  // give 1 + 10 + 1 = 12.
  std::uint32_t record_length() const {
    std::uint32_t n = 1;
    for (const auto& f : fields_) n += used_length(f);
    return n;
  }

  // Where record n (from 1) starts in the file, and where a field starts
  // inside a record (after the deletion flag); npos for no such field.
  std::size_t record_offset(std::uint32_t n) const {
    // n counts from 1, so record 1 starts right at header_length() and record 3 starts two record
    // lengths later.
    return header_length() + static_cast<std::size_t>(n - 1) * record_length();
  }
  // Fields are searched in declaration order, and the first matching name wins.
  std::size_t field_offset(const std::string& name) const {
    std::size_t offset = 1;
    for (const auto& f : fields_) {
      if (f.name == name) return offset;
      offset += used_length(f);
    }
    return std::string::npos;
  }

  // Lays out version, three date bytes, a 32-bit count, 16-bit header and record lengths, 16 zero
  // bytes, flags at offset 28, code page at 29 and two zero bytes: 32 bytes. Then come the
  // descriptors, terminator, padding and records. Records go in as given, with no check against
  // record_length.
  std::string bytes() const {
    std::string out;
    out.push_back(static_cast<char>(version_));
    out.push_back(static_cast<char>(year_));
    out.push_back(static_cast<char>(month_));
    out.push_back(static_cast<char>(day_));
    out += le32(has_stored_count_ ? stored_count_ : static_cast<std::uint32_t>(records_.size()));
    out += le16(header_length());
    out += le16(record_length());
    out += std::string(16, '\0');
    out.push_back(static_cast<char>(flags_));
    out.push_back(static_cast<char>(code_page_));
    out += std::string(2, '\0');
    for (const auto& f : fields_) {
      std::string d(32, '\0');
      // Names longer than 11 bytes are cut at 11, and shorter ones are left padded by d's zero
      // fill.
      for (std::size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = f.name[i];
      d[11] = f.letter;
      d[16] = static_cast<char>(f.length);
      d[17] = static_cast<char>(f.decimals);
      out += d;
    }
    if (terminator_) out.push_back('\x0D');
    out += std::string(extra_, '\0');
    for (const auto& r : records_) out += r;
    if (eof_) out.push_back('\x1A');
    return out;
  }

 private:
  // The width a field takes in a record, by letter. For 'C' the decimals byte acts as a high byte,
  // so length 44 with decimals 1 gives 300. 'D' is 3 or else 8. 'I' keeps 1, 2, 3, 4 or 8 and
  // otherwise uses 4. Unknown letters use length.
  static std::uint32_t used_length(const FieldSpec& f) {
    switch (f.letter) {
      case 'C': return f.length + 256u * f.decimals;
      case 'L': return 1;
      case 'D': return f.length == 3 ? 3 : 8;
      case 'I':
        return (f.length == 1 || f.length == 2 || f.length == 3 || f.length == 4 || f.length == 8) ? f.length : 4;
      case '2': return 2;
      case '4': return 4;
      case 'B':
      case '8': return 8;
      default: return f.length;
    }
  }

  std::vector<FieldSpec> fields_;
  std::uint8_t version_ = 0x03;
  std::uint8_t year_ = 99;
  std::uint8_t month_ = 7;
  std::uint8_t day_ = 15;
  std::uint8_t flags_ = 0;
  std::uint8_t code_page_ = 0x64;
  std::uint32_t stored_count_ = 0;
  bool has_stored_count_ = false;
  std::size_t extra_ = 0;
  bool terminator_ = true;
  bool eof_ = true;
  std::vector<std::string> records_;
};

}  // namespace jq::test
