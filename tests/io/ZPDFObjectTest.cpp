// The PDF writer's objects and document: exact bytes of values and of a whole small file, ownership,
// ordering and the deflate filter.
#include "io/pdf/ZPDFObject.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/PDFCheck.h"
#include "utility/ZUtility.h"

namespace {

// Each test builds PDF objects in memory, writes them to a string stream and compares the bytes
// with literals. Whole files are also passed to zvtest::CheckPDF, which returns an error text that
// must stay empty. Objects made by a document are numbered in order of creation and appear as
// references wherever another object holds them. Deflated data goes the other way, through
// Inflate, and is compared with the input.
std::string Text(const ZPDFObject& o) {
  std::ostringstream out;
  o.Write(out);
  return out.str();
}

// The 16 spare bytes keep the buffer non-empty when nothing is expected, and let output that is
// slightly too long show up as a mismatch. The length goes in as the capacity and comes back as
// the number of bytes produced.
std::string Inflate(const std::string& bytes, size_t expected) {
  std::string out(expected + 16, '\0');
  int length = static_cast<int>(out.size());
  if (!ZUtility::ZlibDecompress(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
                                length, reinterpret_cast<unsigned char*>(&out[0])))
    return "<inflate failed>";
  out.resize(static_cast<size_t>(length));
  return out;
}

TEST(PDFObjects, ValuesWriteTheirExactBytes) {
  EXPECT_EQ("0", Text(ZPDFInteger(0)));
  EXPECT_EQ("-17", Text(ZPDFInteger(-17)));
  EXPECT_EQ("0.500000", Text(ZPDFReal(0.5f)));
  EXPECT_EQ("612.000000", Text(ZPDFReal(612.0)));
  EXPECT_EQ("(a\\(b\\)c\\\\d)", Text(ZPDFString("a(b)c\\d")));
  // A raw carriage return would reach a reader as a line feed.
  EXPECT_EQ("(a\\rb\nc)", Text(ZPDFString("a\rb\nc")));
  // The explicit length is needed because the text contains a zero byte, at which a plain literal
  // would end. Bracket, FE FF, 00 41 and bracket make 6.
  EXPECT_EQ(std::string("(\xFE\xFF\x00\x41)", 6), Text(ZPDFTextString(u"A")));
  // U+2829 splits into the bytes 28 and 29, which are the two parentheses. Escaping therefore has
  // to work on the encoded bytes, not on the characters.
  EXPECT_EQ(std::string("(\xFE\xFF\\(\\))", 8), Text(ZPDFTextString(std::u16string(1, char16_t(0x2829)))));
  // Wide text beyond the 16-bit range becomes a surrogate pair.
  EXPECT_EQ(std::string("(\xFE\xFF\xD8\x3D\xDE\x00)", 8), Text(ZPDFTextString(L"\U0001F600")));
  // The writer's names pass as they are; anything else cannot end a name early.
  EXPECT_EQ("/FlateDecode", Text(ZPDFName("FlateDecode")));
  // Space, slash, parenthesis, number sign, line feed and bytes above 7F each become # with two
  // hex digits. The two-byte UTF-8 letter at the end is escaped byte by byte.
  EXPECT_EQ("/a#20b#2F#28#23#0A#C3#A9", Text(ZPDFName("a b/(#\n\xC3\xA9")));
}

TEST(PDFObjects, DictionariesSortKeysKeepTheLastValueAndAreWrittenOnce) {
  ZPDFDocument document;
  ZPDFDictionary* d = document.NewObject();
  d->Set("Type", ZPDFName("X"));
  d->Set("Length", 1);
  d->Set("Length", 2);
  d->Set("Filter", ZPDFName("F"));
  d->Set("a", 1);
  std::ostringstream body;
  d->WriteBody(body);
  // Keys sort by byte value, so the lower-case "a" follows the upper-case names, and the second
  // Set of Length has replaced the first.
  EXPECT_EQ("<<\n/Filter /F\n/Length 2\n/Type /X\n/a 1\n>>", body.str());
  ZPDFDictionary* shared = document.NewObject();
  d->Set("One", shared);
  ZPDFArray* list = d->NewArray("Two");
  list->Push(shared);
  list->Push(1.5f);
  // The shared dictionary was the second object created, so the array holds a reference to number
  // 2 and not a copy of its content.
  EXPECT_EQ("[2 0 R 1.500000]", Text(*list));
  std::ostringstream out;
  document.Write(out);
  const std::string file = out.str();
  // Two holders refer to object 2. A second copy of its body would make the first and last
  // positions of the header differ.
  EXPECT_EQ(file.find("\n2 0 obj\n"), file.rfind("\n2 0 obj\n"));
  EXPECT_NE(std::string::npos, file.find("/One 2 0 R"));
  EXPECT_EQ("", zvtest::CheckPDF(file).error);
}

TEST(PDFObjects, ADocumentOfOnlyARootIsTheSmallestFile) {
  ZPDFDocument document;
  document.NewTrailerEntry("Root");
  std::ostringstream out;
  document.Write(out);
  // The offsets can be counted by hand: the header with its line feeds takes 11 bytes, where
  // object 1 starts, and the object with its blank lines takes 23 more, so xref starts at 34. Size
  // is 2 because the free entry 0 counts too.
  const std::string expected =
      "%PDF-1.7\n\n\n1 0 obj\n<<\n>>\nendobj\n\n\nxref\n0 2\n0000000000 65535 f \n0000000011 00000 n \n\n\n"
      "trailer\n<<\n/Root 1 0 R\n/Size 2\n>>\n\n\nstartxref\n34\n%%EOF";
  EXPECT_EQ(expected, out.str());
  const zvtest::PDFCheck check = zvtest::CheckPDF(out.str());
  EXPECT_EQ("", check.error);
  EXPECT_EQ(1, check.inUse);
}

TEST(PDFObjects, StreamsAppendTextInPiecesAndDeflateRoundTrips) {
  ZPDFDocument document;
  ZPDFDictionary* d = document.NewObject();
  std::istringstream first("BT"), second("ET");
  d->AppendStreamText(first);
  d->AppendStreamText(second);
  EXPECT_EQ("BT ET", *d->StreamData());
  for (size_t size : {size_t(0), size_t(1), size_t(200000)}) {
    std::string input(size, '\0');
    // 251 is prime and does not divide 7919, so the bytes run through 251 different values before
    // they repeat, zero among them.
    for (size_t i = 0; i < size; ++i) input[i] = static_cast<char>((i * 7919) % 251);
    ZPDFDictionary* s = document.NewObject();
    ZPDFDeflateStream deflate;
    deflate.Write(input.data(), input.size());
    deflate.MoveInto(s, 1000);
    EXPECT_EQ(input, Inflate(*s->StreamData(), size)) << size;
    EXPECT_EQ("[/FlateDecode]", Text(*s->Find("Filter")));
    // Length has to give the compressed size, since that is the number of bytes stored in the
    // stream.
    EXPECT_EQ(std::to_string(s->GetStreamSize()), Text(*s->Find("Length")));
    deflate.Write("late", 4);  // ignored once finished
  }
}

TEST(PDFObjects, AFailedStreamIsAWriteFailure) {
  ZPDFDocument document;
  document.NewTrailerEntry("Root");
  std::ostringstream out;
  // The stream is bad before the first byte, so nothing can be written and the failure has to
  // surface as an exception.
  out.setstate(std::ios::badbit);
  EXPECT_THROW(document.Write(out), ZPDFWriteFailure);
  // A file whose folder refuses is never open, and writing it fails.
  ZPDFDocument nowhere("/nonexistent-folder/x.pdf");
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_THROW(nowhere.WriteFile(), ZPDFWriteFailure);
}

}  // namespace
