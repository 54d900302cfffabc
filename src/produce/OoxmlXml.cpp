/*
 * Loads and saves the XML parts of an OOXML package with pugixml and sets an element's text. A
 * parse failure, or nesting deeper than kMaxXmlDepth, becomes a DocumentError naming the part;
 * saving writes unindented UTF-8 into a QByteArray.
 */
#include "produce/OoxmlXml.h"

#include "produce/DocumentError.h"

#include <string>

namespace {
// Adapter that lets pugixml's save append each output chunk to a QByteArray; out must be set
// before saving.
struct ByteWriter : pugi::xml_writer {
    QByteArray* out;
    void write(const void* data, size_t size) override {
        out->append(static_cast<const char*>(data), qsizetype(size));
    }
};
} // namespace

void LoadXmlFromBytes(pugi::xml_document& doc, const QByteArray& bytes, const char* partName) {
    // parse_doctype is off: a DTD and its entities are skipped, never expanded.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), options, pugi::encoding_utf8);
    if (!result) {
        throw DocumentError(QStringLiteral(u"%1 不是有效的 XML (%2，位置 %3)")
                                .arg(QString::fromUtf8(partName), QString::fromUtf8(result.description()))
                                .arg(result.offset));
    }
    // Depth check without recursion.
    int depth = 0;
    // Walks the tree in document order without a stack, adding one level per step down and
    // removing one per step up.
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > kMaxXmlDepth)
                throw DocumentError(QStringLiteral(u"%1 的 XML 嵌套层次过深").arg(QString::fromUtf8(partName)));
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
}

QByteArray SaveXmlToBytes(const pugi::xml_document& doc) {
    QByteArray bytes;
    ByteWriter writer;
    writer.out = &bytes;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return bytes;
}

// Rewrites the first child when it is text or CDATA, else puts a new text child in front; other
// children stay as they are.
void SetElementText(pugi::xml_node node, std::string_view text) {
    pugi::xml_node first = node.first_child();
    if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
        first = node.prepend_child(pugi::node_pcdata);
    first.set_value(std::string(text).c_str());
}
