/*
 * Feeds hand-written multipart bodies, base64 text and file names to static functions and compares
 * the results. The boundary taken from a content type is what the reader splits the body on, and a
 * result without a value stands for refused input.
 */
#include "server/collect/RoomdMultipartReader.h"

#include <gtest/gtest.h>

#include "server/collect/RoomdCollector.h"

namespace {

TEST(RoomdMultipartReaderTest, ReadsPartsAndRefusesBrokenBodies) {
  EXPECT_EQ(RoomdMultipartReader::boundaryOf("multipart/form-data; boundary=----Mrtc"), "----Mrtc");
  EXPECT_EQ(RoomdMultipartReader::boundaryOf("Multipart/Form-Data;boundary=\"a b\""), "a b");
  EXPECT_EQ(RoomdMultipartReader::boundaryOf("text/plain; boundary=x"), "");
  EXPECT_EQ(RoomdMultipartReader::boundaryOf("multipart/form-data"), "");

  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"app_id\"\r\n\r\nabc\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.gz\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n\r\n--c\r\n\r\n--b--\r\n";
  auto parts = RoomdMultipartReader::read(body, "b");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "app_id");
  EXPECT_FALSE((*parts)[0].fileName);
  EXPECT_EQ((*parts)[0].data, "abc");
  EXPECT_EQ((*parts)[1].fileName.value_or(""), "f.gz");
  EXPECT_EQ((*parts)[1].contentType, "application/octet-stream");
  // The data itself opens with a CRLF and holds "--c", so only a delimiter with the right boundary
  // may end the part. The CRLF just before "--b--" belongs to the delimiter and is not data.
  EXPECT_EQ((*parts)[1].data, "\r\n--c\r\n");

  // Cutting 8 bytes takes "\n--b--\r\n" off the good body, so its last part is never closed.
  for (const std::string broken : {std::string(), std::string("--b"), std::string("--x\r\n\r\n--b--"),
                                   std::string("--b\r\nContent-Disposition: form-data\r\n"),
                                   std::string("--b\r\n\r\nno end"), body.substr(0, body.size() - 8)}) {
    EXPECT_FALSE(RoomdMultipartReader::read(broken, "b")) << broken;
  }
  EXPECT_FALSE(RoomdMultipartReader::read(body, ""));
}

TEST(RoomdCollectorTest, Base64AndFileNames) {
  // Empty text decodes to an empty string, while {} means refused: wrong length, misplaced
  // padding, a space, or '-' from another alphabet.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},          {"YQ==", "a"},     {"YWI=", "ab"},     {"YWJj", "abc"},    {"+/+/", "\xfb\xff\xbf"},
      {"YQ=", {}},       {"Y===", {}},      {"YQ==YQ==", {}},   {"Y=Q=", {}},       {"YW J", {}},
      {"YWI-", {}},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(RoomdCollector::base64Decode(text), decoded) << text;

  EXPECT_EQ(RoomdCollector::safeFileName("251231-120000-654-iPhone-def-1001"), "251231-120000-654-iPhone-def-1001");
  // The leading dot and each slash become '_'; later dots stay.
  EXPECT_EQ(RoomdCollector::safeFileName("../../etc/passwd"), "_._.._etc_passwd");
  EXPECT_EQ(RoomdCollector::safeFileName(""), "upload");
  EXPECT_EQ(RoomdCollector::safeFileName(std::string(300, 'a')).size(), 127u);
}

}  // namespace
