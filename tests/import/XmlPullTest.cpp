// The pull parser reads a part in pieces: whatever the pieces, the same events come out.
#include "import/XmlPull.h"
#include "common/Namespaces.h"
#include "import/ImportError.h"

#include <gtest/gtest.h>

#include <string>

using namespace tess::all;

namespace {

// Every event of xml as text, the input handed over `piece` bytes at a time.
std::string events(const std::string& xml, size_t piece) {
    size_t at = 0;
    XmlPull x(
        [&](char* buf, qint64 max) -> qint64 {
            const size_t n = std::min({piece, size_t(max), xml.size() - at});
            std::memcpy(buf, xml.data() + at, n);
            at += n;
            return qint64(n);
        },
        QStringLiteral("part.xml"));
    std::string out;
    for (;;) {
        switch (x.next()) {
        case XmlPull::StartElement:
            out += "<" + std::string(x.name());
            if (x.hasAttribute("a"))
                out += " a=" + x.attributeDecoded("a");
            out += x.selfClosing() ? "/>" : ">";
            break;
        case XmlPull::EndElement:
            out += "</" + std::string(x.name()) + ">";
            break;
        case XmlPull::Text:
            x.appendText(out);
            break;
        case XmlPull::End:
            return out;
        }
    }
}

} // namespace

TEST(XmlPull, PiecesOfAnySizeGiveTheSameEvents) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\r\n<!-- a > comment --><x:root xmlns:x=\"u\"><c a=\"1 &gt; 0\" b='\"'>"
        "t&amp;&#x4E2D;&#20013;\r\nz<![CDATA[<raw>]]></c><e a='x'/><f></f></x:root>\n";
    const std::string expected = "<root><c a=1 > 0>t&中中\nz<raw></c><e a=x/></e><f></f></root>";
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096)})
        EXPECT_EQ(events(xml, piece), expected) << piece;
}

TEST(XmlPull, RefusesWhatIsNotWellFormed) {
    for (const char* bad : {"<a><b></a>", "<a>", "<a/><b/>", "text<a/>", "<a b=c/>", "<a>&unknown;</a>",
                            "<a>&#0;</a>", "<!DOCTYPE a><a/>", "", "<a><![CDATA[x</a>"}) {
        EXPECT_THROW(events(bad, 2), ImportError) << bad;
    }
    // Ooxml's own escapes are undone after the XML ones.
    std::string text = "a_x000D__x000A_b_x005F_x0041_c_xD83D__xDE00_";
    DecodeOoxmlEscapes(text);
    EXPECT_EQ(text, "a\r\nb_x0041_c\xF0\x9F\x98\x80");
}
