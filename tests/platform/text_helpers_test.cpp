// Locale-free lower-casing and the text of a caught failure.

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

#include "platform/ascii_text.h"
#include "platform/exception_message.h"

using namespace till;

namespace {

TEST(AsciiLower, OnlyTheLettersAToZChange) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"CASH", "cash"},
      {"Cash On Delivery", "cash on delivery"},
      {"", ""},
      {"already lower 123 !?", "already lower 123 !?"},
      {"@[`{", "@[`{"},                            // the neighbours of A-Z and a-z
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // UTF-8 bytes are left alone: "ÉTÉ"
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(asciiLower(c.in), c.out) << c.in;
}

TEST(AsciiLower, TheProcessLocaleDoesNotMatter) {
  // In a Latin-1 locale std::tolower turns the byte 0xC9 into 0xE9; the drawer figures once
  // compared payment modes that way.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "en_US.ISO-8859-1")) GTEST_SKIP() << "no Latin-1 locale on this machine";
  EXPECT_EQ(asciiLower("\xC9T\xC9"), "\xC9t\xC9");
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(ExceptionMessage, WhatOfAStandardErrorElseTheNoticeGiven) {
  EXPECT_EQ(exceptionMessage(std::make_exception_ptr(std::runtime_error("Disk full")), "other"), "Disk full");
  EXPECT_EQ(exceptionMessage(std::make_exception_ptr(std::out_of_range("")), "other"), "");
  EXPECT_EQ(exceptionMessage(std::make_exception_ptr(42), "Something went wrong!!"),
            "Something went wrong!!");
  EXPECT_EQ(exceptionMessage(nullptr, "none"), "none");
}

}  // namespace
