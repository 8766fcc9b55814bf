// The byte layout of a table file (.dbf) and its memo file (.dbt), written
// down once as data. Every multi-byte integer in both files is
// little-endian.
//
//   offset            length          content
//   0                 32              table header (kHeader... below)
//   32                32 per field    field descriptors (kDescriptor...)
//   after the last    1               terminator 0x0D
//   ... header length any             not interpreted
//   header length     L per record    records 1, 2, ...: record n starts at
//                                     H + (n - 1) * L
//   after the last    0 or 1          end-of-file byte 0x1A (exclusive use
//                                     writes it; shared use never does)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace jq::dbf {

// Table header.
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kHeaderVersion = 0;
inline constexpr std::size_t kHeaderYear = 1;  // year - 1900, modulo 256
inline constexpr std::size_t kHeaderMonth = 2;
inline constexpr std::size_t kHeaderDay = 3;
inline constexpr std::size_t kHeaderRecordCount = 4;    // 4 bytes
inline constexpr std::size_t kHeaderLength = 8;         // 2 bytes
inline constexpr std::size_t kHeaderRecordLength = 10;  // 2 bytes
inline constexpr std::size_t kHeaderFlags = 28;
inline constexpr std::size_t kHeaderCodePage = 29;
static_assert(kHeaderRecordLength + 2 <= kHeaderFlags && kHeaderCodePage < kHeaderSize);

// Bits of the flags byte.
inline constexpr std::uint8_t kFlagProductionIndex = 0x01;
inline constexpr std::uint8_t kFlagMemo = 0x02;  // meaningful for version 0x30 only

// Version bytes a table may carry.
inline constexpr std::uint8_t kVersionPlain = 0x03;
inline constexpr std::uint8_t kVersion30 = 0x30;
inline constexpr std::uint8_t kVersionMemo = 0x83;
inline constexpr std::uint8_t kVersionF5 = 0xF5;
inline constexpr std::array<std::uint8_t, 4> kVersions = {kVersionPlain, kVersion30, kVersionMemo, kVersionF5};

// Field descriptor.
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kDescriptorsStart = kHeaderSize;
inline constexpr std::size_t kDescriptorName = 0;
inline constexpr std::size_t kDescriptorNameBytes = 11;  // only the first 10 count
inline constexpr std::size_t kFieldNameMax = 10;
inline constexpr std::size_t kDescriptorType = 11;
inline constexpr std::size_t kDescriptorLength = 16;
inline constexpr std::size_t kDescriptorDecimals = 17;  // high byte of a character length
static_assert(kDescriptorName + kDescriptorNameBytes == kDescriptorType);
static_assert(kDescriptorDecimals < kDescriptorSize);

inline constexpr std::uint8_t kTerminator = 0x0D;
inline constexpr std::uint8_t kEndOfFile = 0x1A;

// Deletion flag, byte 0 of each record. D and E mark encrypted records,
// which this system reads but never produces.
inline constexpr char kActive = ' ';
inline constexpr char kDeleted = '*';
inline constexpr char kEncryptedDeleted = 'D';
inline constexpr char kEncryptedActive = 'E';

// Record lengths are kept in two header bytes by every program that
// shares these tables.
inline constexpr std::uint32_t kMaxRecordLength = 0xFFFF;

// Memo file: 512-byte blocks; block 0 holds the next free block number.
inline constexpr std::uint32_t kMemoBlockSize = 512;
inline constexpr std::size_t kMemoNextFree = 0;  // 4 bytes
inline constexpr std::uint32_t kMemoFirstBlock = 1;

}  // namespace jq::dbf
