#!/usr/bin/python3
"""Makes the base documents of this folder: contracts and workbooks as office programs and
libraries write them, with placeholders "[<name>]" in the places a clerk puts them.

Producers: LibreOffice (headless, from flat ODF sources written here), python-docx and
openpyxl; constructs none of them writes (proofing marks between split runs, content controls,
tracked changes, smart tags, phonetic runs, ...) are put into such packages by editing their XML
the way Word and Excel write it.

Run: /usr/bin/python3 tests/produce/corpus/make-corpus.py   (writes next to this script)
"""

import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def ph(name):
    """A placeholder as it stands in XML text."""
    return "[&lt;" + name.replace("&", "&amp;") + "&gt;]"


# ---------------------------------------------------------------------------------------------
# Package editing


def read_zip(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return [(i, z.read(i.filename)) for i in z.infolist()]


def write_zip(entries, path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if isinstance(info, str):
                info = zipfile.ZipInfo(info, date_time=(2024, 3, 1, 9, 30, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def edit_package(path, changes, additions=()):
    """Rewrites entries of a package: changes maps an entry name to a function of its text;
    additions are (name, text) entries put in before the others are written back."""
    with open(path, "rb") as f:
        entries = read_zip(f.read())
    out = []
    for info, data in entries:
        if info.filename in changes:
            data = changes[info.filename](data.decode("utf-8")).encode("utf-8")
        out.append((info, data))
    for name, text in additions:
        out.append((name, text.encode("utf-8") if isinstance(text, str) else text))
    write_zip(out, path)


# ---------------------------------------------------------------------------------------------
# LibreOffice


def soffice_convert(source_name, source_text, target_ext, filter_name=None):
    """Converts a flat ODF or HTML source with LibreOffice; returns the bytes written."""
    work = tempfile.mkdtemp(prefix="tess-corpus-")
    try:
        src = os.path.join(work, source_name)
        with open(src, "w", encoding="utf-8") as f:
            f.write(source_text)
        convert = target_ext + (":" + filter_name if filter_name else "")
        subprocess.run(
            ["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
             "--convert-to", convert, "--outdir", work, src],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        out = os.path.join(work, os.path.splitext(source_name)[0] + "." + target_ext)
        with open(out, "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)


ODF_NS = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" '
    'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
    'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
    'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
    'xmlns:xlink="http://www.w3.org/1999/xlink" ')

FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document {ns} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Noto Serif CJK SC" svg:font-family="'Noto Serif CJK SC'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:text-properties style:font-name="Noto Serif CJK SC" fo:font-size="10.5pt"
    style:font-name-asian="Noto Serif CJK SC" style:font-size-asian="10.5pt" fo:language="zh" fo:country="CN"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Title" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-size="16pt" fo:font-weight="bold" style:font-weight-asian="bold"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/></style:style>
 <style:style style:name="U" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
 <style:style style:name="R" style:family="text"><style:text-properties fo:color="#c00000"/></style:style>
 <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="16cm" table:align="margins"/></style:style>
 <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.1cm"/></style:style>
 <style:style style:name="Frame" style:family="graphic">
  <style:graphic-properties style:wrap="none" style:vertical-pos="top" style:vertical-rel="paragraph"
    style:horizontal-pos="right" style:horizontal-rel="paragraph" fo:border="0.5pt solid #000000" fo:padding="0.1cm"/>
 </style:style>
 <style:page-layout style:name="PL">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm"
    fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm"/>
  <style:header-style/><style:footer-style/>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="PL">
  <style:header><text:p>合同编号：{no} 　<text:span text:style-name="B">[&lt;甲</text:span>方&gt;]</text:p></style:header>
  <style:header-first><text:p>首页页眉 {a}</text:p></style:header-first>
  <style:footer><text:p>第 <text:page-number>1</text:page-number> 页　{b}</text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
{body}
</office:text></office:body></office:document>
"""


def lo_contract_docx():
    body = f"""
<text:tracked-changes>
 <text:changed-region text:id="ct1"><text:insertion><office:change-info>
  <dc:creator>李四</dc:creator><dc:date>2024-03-01T10:00:00</dc:date></office:change-info></text:insertion></text:changed-region>
 <text:changed-region text:id="ct2"><text:deletion><office:change-info>
  <dc:creator>李四</dc:creator><dc:date>2024-03-01T10:05:00</dc:date></office:change-info>
  <text:p>旧条款 {ph("旧金额")}</text:p></text:deletion></text:changed-region>
</text:tracked-changes>
<text:p text:style-name="Title">{ph("项目名称")}采购合同</text:p>
<text:p>合同编号：<text:span text:style-name="B">{ph("合同编号")}</text:span></text:p>
<text:p>甲方（采购方）：[&lt;<text:span text:style-name="B">甲方</text:span>&gt;]<draw:frame draw:style-name="Frame" draw:name="备注框" text:anchor-type="paragraph" svg:width="5cm" svg:height="2cm"><draw:text-box><text:p>文本框：{ph("乙方")}　<text:span text:style-name="R">[&lt;联系</text:span>人&gt;]</text:p></draw:text-box></draw:frame></text:p>
<text:p>乙方（供货方）：[&lt;乙<text:bookmark-start text:name="乙方书签"/>方&gt;]<text:bookmark-end text:name="乙方书签"/>，地址：<text:span text:style-name="U">{ph("地址")}</text:span>。</text:p>
<text:p>双方：{ph("甲方")}{ph("乙方")}；再次确认甲方为{ph("甲方")}，乙方为{ph("乙方")}。</text:p>
<text:p>合同金额：人民币<text:span text:style-name="B">[&lt;金</text:span><text:span text:style-name="R">额&gt;]</text:span>元<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>脚注：金额含税 {ph("金额")}。</text:p></text:note-body></text:note>，大写见附件<text:note text:id="edn1" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>尾注 {ph("备注")}</text:p></text:note-body></text:note>。</text:p>
<text:p>修订：<text:change-start text:change-id="ct1"/>{ph("签订日期")}生效<text:change-end text:change-id="ct1"/><text:change text:change-id="ct2"/></text:p>
<text:p>付款方式：{ph("付款 方式")}<text:tab/>联系电话：{ph("电话")}<text:line-break/>研发编号：{ph("R&D 编号")}</text:p>
<text:p>注释位置：<office:annotation><dc:creator>王五</dc:creator><dc:date>2024-03-02T08:00:00</dc:date><text:p>批注 {ph("备注")}</text:p></office:annotation>{ph("备注")}</text:p>
<table:table table:name="明细" table:style-name="Tbl">
 <table:table-column table:number-columns-repeated="3"/>
 <table:table-row>
  <table:table-cell table:style-name="Cell"><text:p>项目</text:p></table:table-cell>
  <table:table-cell table:style-name="Cell"><text:p>金额</text:p></table:table-cell>
  <table:table-cell table:style-name="Cell"><text:p>说明</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:style-name="Cell"><text:p>{ph("项目名称")}</text:p></table:table-cell>
  <table:table-cell table:style-name="Cell"><text:p><text:span text:style-name="B">[&lt;</text:span>金额<text:span text:style-name="B">&gt;]</text:span></text:p></table:table-cell>
  <table:table-cell table:style-name="Cell">
   <table:table table:name="嵌套" table:style-name="Tbl"><table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell table:style-name="Cell"><text:p>{ph("联系人")}</text:p></table:table-cell>
     <table:table-cell table:style-name="Cell"><text:p>{ph("电话")}</text:p></table:table-cell></table:table-row>
   </table:table>
  </table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:style-name="Cell" table:number-columns-spanned="3"><text:p>合计：{ph("金额")}（{ph("备注")}）</text:p></table:table-cell>
  <table:covered-table-cell/><table:covered-table-cell/>
 </table:table-row>
</table:table>
<text:p>签字：{ph("甲方")}　　　　{ph("乙方")}</text:p>
<text:p>日期：<text:span text:style-name="B">{ph("签订日期")}</text:span><text:soft-page-break/></text:p>
"""
    text = FODT.format(ns=ODF_NS, body=body, no=ph("合同编号"), a=ph("甲方"), b=ph("乙方"))
    return soffice_convert("lo-contract.fodt", text, "docx", "MS Word 2007 XML")


def lo_html_docx():
    html = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>{"[&lt;项目名称&gt;]"}</title>
<style>td {{ border: 1px solid black; }}</style></head><body>
<h1>[&lt;项目名称&gt;] 服务协议</h1>
<p>委托方：<b>[&lt;甲方&gt;]</b>，受托方：<i>[&lt;乙</i>方&gt;]。</p>
<ol><li>服务地址：[&lt;地址&gt;]</li><li>联系人：<span style="color:red">[&lt;联系人&gt;]</span>，电话 [&lt;电话&gt;]</li>
<li>费用：<u>[&lt;金额&gt;]</u> 元；[&lt;金额&gt;][&lt;备注&gt;]</li></ol>
<table><tr><td>甲方</td><td>[&lt;甲方&gt;]</td></tr>
<tr><td>乙方</td><td><table><tr><td>[&lt;乙方&gt;]</td><td>[&lt;合同编号&gt;]</td></tr></table></td></tr></table>
<p>链接：<a href="https://example.invalid/[&lt;合同编号&gt;]">[&lt;合同编号&gt;]</a></p>
<pre>固定格式  [&lt;备注&gt;]  两端空格</pre>
</body></html>"""
    return soffice_convert("lo-service.html", html, "docx", "MS Word 2007 XML")


# ---------------------------------------------------------------------------------------------
# python-docx


def pydocx_docx():
    import docx
    from docx.shared import Pt, RGBColor
    from docx.oxml.ns import qn

    d = docx.Document()
    style = d.styles["Normal"]
    style.font.name = "宋体"
    style.element.rPr.rFonts.set(qn("w:eastAsia"), "宋体")
    d.add_heading("[<项目名称>]租赁合同", level=1)
    p = d.add_paragraph("出租方（甲方）：")
    p.add_run("[<").bold = True
    r = p.add_run("甲方")
    r.font.color.rgb = RGBColor(0xC0, 0, 0)
    p.add_run(">]")
    p = d.add_paragraph()
    p.add_run("承租方（乙方）：[<乙方>]，身份证号 ")
    r = p.add_run("[<证件号码>]")
    r.font.size = Pt(14)
    d.add_paragraph("[<甲方>][<乙方>] 共同约定如下：")
    d.add_paragraph("租赁地址：[<地址>]；租金：[<金额>] 元/月，押金 [<金额>] 元。", style="List Number")
    d.add_paragraph("  前后空格 [<备注>]  ")
    p = d.add_paragraph("租期自 ")
    r = p.add_run("[<签订")
    r.italic = True
    p.add_run(" 日期>] 起。")
    p = d.add_paragraph("联系方式：")
    p.add_run("[<电话>]")
    p.add_run().add_tab()
    p.add_run("[<联系人>]")
    p.add_run().add_break()
    p.add_run("[<R&D 编号>]")
    t = d.add_table(rows=3, cols=3)
    t.style = "Table Grid"
    t.cell(0, 0).text = "名称"
    t.cell(0, 1).text = "[<项目名称>]"
    t.cell(1, 0).text = "金额"
    t.cell(1, 1).text = "[<金额>]"
    a = t.cell(2, 0).merge(t.cell(2, 1))
    a.text = "合并单元格：[<备注>]"
    inner = t.cell(0, 2).add_table(rows=2, cols=1)
    inner.cell(0, 0).text = "[<甲方>]"
    inner.cell(1, 0).text = "[<乙方>]"
    sec = d.sections[0]
    sec.different_first_page_header_footer = True
    d.settings.odd_and_even_pages_header_footer = True
    sec.header.paragraphs[0].text = "[<合同编号>] 奇数页"
    sec.even_page_header.paragraphs[0].text = "[<合同编号>] 偶数页"
    sec.first_page_header.paragraphs[0].text = "首页 [<甲方>]"
    sec.footer.paragraphs[0].text = "[<乙方>]"
    sec.first_page_footer.paragraphs[0].text = "首页页脚 [<签订日期>]"
    sec.even_page_footer.paragraphs[0].text = "偶数页页脚"
    d.add_page_break()
    d.add_paragraph("第二页：[<甲方>]（签章）　[<乙方>]（签章）")
    buf = io.BytesIO()
    d.save(buf)
    return buf.getvalue()


# ---------------------------------------------------------------------------------------------
# A Word document with what Word writes and the libraries do not

W_NS = ('xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
        'xmlns:o="urn:schemas-microsoft-com:office:office" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
        'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
        'xmlns:v="urn:schemas-microsoft-com:vml" '
        'xmlns:wp14="http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing" '
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
        'xmlns:w10="urn:schemas-microsoft-com:office:word" '
        'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
        'xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup" '
        'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'mc:Ignorable="w14 wp14"')


def run(text, rsid="00A1", rpr="", space=False):
    sp = ' xml:space="preserve"' if space else ""
    return f'<w:r w:rsidR="{rsid}">{rpr}<w:t{sp}>{text}</w:t></w:r>'


def para(*parts, rsid="00A1B2C3", ppr=""):
    return f'<w:p w:rsidR="{rsid}" w:rsidRDefault="{rsid}" w14:paraId="1A2B3C4D" w14:textId="77777777">{ppr}{"".join(parts)}</w:p>'


BOLD = '<w:rPr><w:rFonts w:hint="eastAsia"/><w:b/><w:bCs/></w:rPr>'
EA = '<w:rPr><w:rFonts w:hint="eastAsia"/></w:rPr>'


def text_box(content, shape_id):
    """A text box as Word writes it: a DrawingML shape, with a VML copy for older readers."""
    return (
        f'<w:r>{EA}<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>'
        f'<wp:anchor distT="45720" distB="45720" distL="114300" distR="114300" simplePos="0" relativeHeight="{251659264 + shape_id}" '
        'behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1" wp14:anchorId="0A1B2C3D" wp14:editId="4E5F6A7B">'
        '<wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="column"><wp:posOffset>3600000</wp:posOffset></wp:positionH>'
        '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
        '<wp:extent cx="1800000" cy="540000"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapSquare wrapText="bothSides"/>'
        f'<wp:docPr id="{shape_id}" name="文本框 {shape_id}"/><wp:cNvGraphicFramePr/>'
        '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
        '<wps:wsp><wps:cNvSpPr txBox="1"><a:spLocks noChangeArrowheads="1"/></wps:cNvSpPr>'
        '<wps:spPr bwMode="auto"><a:xfrm><a:off x="0" y="0"/><a:ext cx="1800000" cy="540000"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>'
        '<a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></wps:spPr>'
        f'<wps:txbx><w:txbxContent>{content}</w:txbxContent></wps:txbx>'
        '<wps:bodyPr rot="0" vert="horz" wrap="square" lIns="91440" tIns="45720" rIns="91440" bIns="45720" anchor="t" anchorCtr="0">'
        '<a:spAutoFit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>'
        f'<mc:Fallback><w:pict><v:shapetype id="_x0000_t{202 + shape_id}" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe">'
        '<v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect"/></v:shapetype>'
        f'<v:shape id="文本框 {shape_id}" o:spid="_x0000_s{1026 + shape_id}" type="#_x0000_t{202 + shape_id}" '
        'style="position:absolute;margin-left:283.45pt;margin-top:0;width:141.75pt;height:42.5pt;z-index:251659264">'
        f'<v:textbox style="mso-fit-shape-to-text:t"><w:txbxContent>{content}</w:txbxContent></v:textbox>'
        '<w10:wrap type="square"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>')


def word_like_body():
    p = []
    p.append(para(run(ph("项目名称"), rpr=BOLD), run("技术服务合同", rpr=BOLD),
                  ppr='<w:pPr><w:jc w:val="center"/><w:rPr><w:b/></w:rPr></w:pPr>'))
    # Proofing marks between the runs of one placeholder, each run with its own revision id.
    p.append(para(run("甲方：", "00C3"), run("[&lt;", "00D4"), '<w:proofErr w:type="spellStart"/>',
                  run("甲方", "00E5"), '<w:proofErr w:type="spellEnd"/>', run("&gt;]", "00F6"),
                  run("；乙方：", "00C3"), '<w:proofErr w:type="gramStart"/>', run(ph("乙方"), "00C3"),
                  '<w:proofErr w:type="gramEnd"/>'))
    # A bookmark inside a placeholder, a placeholder half bold, one twice, two adjacent.
    p.append(para(run("乙方地址：[&lt;地", rpr=EA), '<w:bookmarkStart w:id="0" w:name="地址"/>',
                  run("址&gt;]", "00B7"), '<w:bookmarkEnd w:id="0"/>', run("；项目：", "00B7"),
                  run("[&lt;项目", rpr=BOLD), run("名称&gt;]", rpr=EA)))
    p.append(para(run(f"{ph('甲方')}与{ph('甲方')}的关联方；{ph('甲方')}{ph('乙方')}"),
                  run(" 两端空格 ", space=True), run(ph("备注"), space=True)))
    # Content controls: inline and around a paragraph, one holding half a placeholder.
    p.append(para(run("合同编号："),
                  '<w:sdt><w:sdtPr><w:rPr><w:rFonts w:hint="eastAsia"/></w:rPr><w:alias w:val="合同编号"/>'
                  '<w:tag w:val="contract-no"/><w:id w:val="-1283458931"/><w:placeholder><w:docPart w:val="DefaultPlaceholder_-1854013440"/></w:placeholder>'
                  '<w15:appearance xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" w15:val="hidden"/></w:sdtPr>'
                  f'<w:sdtContent>{run(ph("合同编号"))}</w:sdtContent></w:sdt>',
                  run("，对方编号：[&lt;合同"),
                  '<w:sdt><w:sdtPr><w:id w:val="5"/><w:text/></w:sdtPr><w:sdtContent>'
                  f'{run("编号&gt;]")}</w:sdtContent></w:sdt>'))
    p.append('<w:sdt><w:sdtPr><w:id w:val="77"/><w:date w:fullDate="2024-03-01T00:00:00Z"><w:dateFormat w:val="yyyy年M月d日"/>'
             '<w:lid w:val="zh-CN"/><w:storeMappedDataAs w:val="dateTime"/><w:calendar w:val="gregorian"/></w:date></w:sdtPr>'
             f'<w:sdtContent>{para(run("签订日期："), run(ph("签订日期")))}</w:sdtContent></w:sdt>')
    # A text box: the placeholder in the shape and in its VML copy.
    box = para(run(f"备注框：{ph('备注')}")) + para(run("[&lt;联"), run("系人&gt;]", rpr=BOLD))
    p.append(para(run("联系人见右侧文本框。"), text_box(box, 1)))
    # Tracked changes: inserted text holding a placeholder, deleted text holding one, and one
    # placeholder half inserted.
    chg = 'w:author="张三" w:date="2024-03-01T10:00:00Z"'
    p.append(para(run("修订："), f'<w:ins w:id="10" {chg}>{run(ph("联系人"))}</w:ins>',
                  f'<w:del w:id="11" {chg}><w:r><w:delText>{ph("电话")}</w:delText></w:r></w:del>',
                  run("；电话：[&lt;电"), f'<w:ins w:id="12" {chg}>{run("话&gt;]")}</w:ins>'))
    # Fields: a merge field whose shown result is a placeholder, a hyperlink whose code holds
    # one, a simple field, a smart tag.
    p.append(para('<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
                  '<w:r><w:instrText xml:space="preserve"> MERGEFIELD 甲方 \\* MERGEFORMAT </w:instrText></w:r>',
                  '<w:r><w:fldChar w:fldCharType="separate"/></w:r>', run(ph("甲方")),
                  '<w:r><w:fldChar w:fldCharType="end"/></w:r>', run("；网址："),
                  '<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
                  f'<w:r><w:instrText xml:space="preserve"> HYPERLINK "https://example.invalid/{ph("合同编号")}" </w:instrText></w:r>',
                  '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
                  run("[&lt;合同", rpr='<w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>'),
                  run("编号&gt;]", rpr='<w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>'),
                  '<w:r><w:fldChar w:fldCharType="end"/></w:r>'))
    p.append(para(run("文档属性："), f'<w:fldSimple w:instr=" DOCPROPERTY  Title  \\* MERGEFORMAT ">{run(ph("项目名称"))}</w:fldSimple>',
                  '<w:smartTag w:uri="urn:schemas-microsoft-com:office:smarttags" w:element="PersonName">'
                  '<w:smartTagPr><w:attr w:name="ProductID" w:val="张三"/></w:smartTagPr>'
                  f'{run("[&lt;联系")}{run("人&gt;]")}</w:smartTag>'))
    # Notes and a comment; a page break Word noted where it laid the page out.
    p.append(para(run("金额："), '<w:r><w:lastRenderedPageBreak/><w:t>[&lt;金</w:t></w:r>',
                  run("额&gt;]", rsid="00C9"),
                  '<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r>',
                  run("元，尾注"),
                  '<w:r><w:rPr><w:rStyle w:val="EndnoteReference"/></w:rPr><w:endnoteReference w:id="1"/></w:r>',
                  '<w:commentRangeStart w:id="0"/>', run(ph("R&D 编号")), '<w:commentRangeEnd w:id="0"/>',
                  '<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:commentReference w:id="0"/></w:r>'))
    # Tabs, line breaks and symbols in the runs of a placeholder's paragraph.
    p.append(para('<w:r><w:t>付款：</w:t><w:tab/><w:t>[&lt;付款 方式&gt;]</w:t><w:br/><w:t>电话</w:t><w:cr/>'
                  f'<w:t xml:space="preserve">{ph("电话")} </w:t><w:noBreakHyphen/><w:sym w:font="Wingdings" w:char="F0FC"/></w:r>'))
    # A hyperlink around part of a placeholder, and a nested table.
    p.append(para(run("网页：[&lt;"), '<w:hyperlink r:id="rIdLink1" w:history="1">', run("合同编号"),
                  '</w:hyperlink>', run("&gt;]")))
    cell = lambda body, w=3000: (f'<w:tc><w:tcPr><w:tcW w:w="{w}" w:type="dxa"/></w:tcPr>{body}</w:tc>')
    borders = ('<w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
               '<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
               '<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
               '<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders>')
    inner = (f'<w:tbl><w:tblPr><w:tblW w:w="2800" w:type="dxa"/>{borders}</w:tblPr><w:tblGrid><w:gridCol w:w="2800"/></w:tblGrid>'
             f'<w:tr>{cell(para(run(ph("联系人"))), 2800)}</w:tr><w:tr>{cell(para(run("[&lt;"), run("电话", rpr=BOLD), run("&gt;]")), 2800)}</w:tr></w:tbl>')
    p.append(f'<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/>{borders}</w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
             '<w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>'
             f'<w:tr>{cell(para(run("甲方")))}{cell(para(run(ph("甲方"))))}{cell(inner + para())}</w:tr>'
             f'<w:tr>{cell(para(run("金额")))}{cell(para(run("￥"), run(ph("金额"), rpr=BOLD)))}{cell(para(run(ph("备注"))))}</w:tr></w:tbl>')
    p.append(para(run("落款：[&lt;甲方&gt;]（盖章）"), run("[&lt;乙方&gt;]", rsid="00D1"), run("（盖章）")))
    sect = ('<w:sectPr w:rsidR="00A1B2C3"><w:headerReference w:type="even" r:id="rIdHdrEven"/>'
            '<w:headerReference w:type="default" r:id="rIdHdrDefault"/><w:footerReference w:type="default" r:id="rIdFtrDefault"/>'
            '<w:headerReference w:type="first" r:id="rIdHdrFirst"/><w:footerReference w:type="first" r:id="rIdFtrFirst"/>'
            '<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" '
            'w:header="851" w:footer="992" w:gutter="0"/><w:cols w:space="425"/><w:titlePg/>'
            '<w:docGrid w:type="lines" w:linePitch="312"/></w:sectPr>')
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            f"<w:document {W_NS}><w:body>{''.join(p)}{sect}</w:body></w:document>")


def hdr_ftr(tag, body):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            f"<w:{tag} {W_NS}>{body}</w:{tag}>")


def notes(tag, note, text):
    sep = (f'<w:{note} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:{note}>'
           f'<w:{note} w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:{note}>')
    ref = "FootnoteReference" if note == "footnote" else "EndnoteReference"
    mark = "footnoteRef" if note == "footnote" else "endnoteRef"
    return hdr_ftr(tag, sep + f'<w:{note} w:id="1">' + para(
        f'<w:r><w:rPr><w:rStyle w:val="{ref}"/></w:rPr><w:{mark}/></w:r>', run(text, space=True)) + f'</w:{note}>')


def word_like_docx():
    import docx
    buf = io.BytesIO()
    docx.Document().save(buf)
    work = tempfile.mkdtemp(prefix="tess-corpus-")
    path = os.path.join(work, "w.docx")
    with open(path, "wb") as f:
        f.write(buf.getvalue())
    rels_extra = (
        '<Relationship Id="rIdHdrEven" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>'
        '<Relationship Id="rIdHdrDefault" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header2.xml"/>'
        '<Relationship Id="rIdHdrFirst" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header3.xml"/>'
        '<Relationship Id="rIdFtrDefault" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>'
        '<Relationship Id="rIdFtrFirst" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer2.xml"/>'
        '<Relationship Id="rIdFn" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>'
        '<Relationship Id="rIdEn" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes" Target="endnotes.xml"/>'
        '<Relationship Id="rIdCm" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>'
        '<Relationship Id="rIdLink1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" '
        'Target="https://example.invalid/contract" TargetMode="External"/>')
    ct = "application/vnd.openxmlformats-officedocument.wordprocessingml."
    types_extra = (
        f'<Override PartName="/word/header1.xml" ContentType="{ct}header+xml"/>'
        f'<Override PartName="/word/header2.xml" ContentType="{ct}header+xml"/>'
        f'<Override PartName="/word/header3.xml" ContentType="{ct}header+xml"/>'
        f'<Override PartName="/word/footer1.xml" ContentType="{ct}footer+xml"/>'
        f'<Override PartName="/word/footer2.xml" ContentType="{ct}footer+xml"/>'
        f'<Override PartName="/word/footnotes.xml" ContentType="{ct}footnotes+xml"/>'
        f'<Override PartName="/word/endnotes.xml" ContentType="{ct}endnotes+xml"/>'
        f'<Override PartName="/word/comments.xml" ContentType="{ct}comments+xml"/>')
    comments = hdr_ftr("comments", '<w:comment w:id="0" w:author="王五" w:date="2024-03-02T08:00:00Z" w:initials="WW">'
                       + para('<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:annotationRef/></w:r>',
                              run(f"请核对{ph('R&D 编号')}")) + "</w:comment>")
    edit_package(path, {
        "word/document.xml": lambda _: word_like_body(),
        "word/_rels/document.xml.rels": lambda t: t.replace("</Relationships>", rels_extra + "</Relationships>"),
        "[Content_Types].xml": lambda t: t.replace("</Types>", types_extra + "</Types>"),
        "word/settings.xml": lambda t: re.sub(r"(<w:settings[^>]*>)", r"\1<w:evenAndOddHeaders/>", t, count=1),
    }, [
        ("word/header1.xml", hdr_ftr("hdr", para(run("偶数页 "), run("[&lt;合同编号"), run("&gt;]", rpr=BOLD)))),
        ("word/header2.xml", hdr_ftr("hdr", para(run(f"{ph('项目名称')}　"), text_box(para(run(ph("甲方"))), 2)))),
        ("word/header3.xml", hdr_ftr("hdr", para(run("首页页眉 [&lt;"), '<w:proofErr w:type="spellStart"/>',
                                                run("甲方", rpr=BOLD), '<w:proofErr w:type="spellEnd"/>', run("&gt;]")))),
        ("word/footer1.xml", hdr_ftr("ftr", para(run("第 "), '<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
                                                '<w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>',
                                                '<w:r><w:fldChar w:fldCharType="separate"/></w:r>', run("1"),
                                                '<w:r><w:fldChar w:fldCharType="end"/></w:r>', run(f" 页 {ph('乙方')}", space=True)))),
        ("word/footer2.xml", hdr_ftr("ftr", para(run(ph("签订日期"))))),
        ("word/footnotes.xml", notes("footnotes", "footnote", f" 脚注：{ph('金额')}含税。")),
        ("word/endnotes.xml", notes("endnotes", "endnote", f" 尾注：{ph('备注')}")),
        ("word/comments.xml", comments),
    ])
    with open(path, "rb") as f:
        data = f.read()
    shutil.rmtree(work, ignore_errors=True)
    return data


# ---------------------------------------------------------------------------------------------
# Workbooks


def tiny_png():
    from PIL import Image
    img = Image.new("RGB", (24, 16), (200, 30, 30))
    buf = io.BytesIO()
    img.save(buf, "PNG")
    return buf.getvalue()


def openpyxl_xlsx():
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.drawing.image import Image as XlImage
    from openpyxl.styles import Alignment, Font
    from openpyxl.workbook.defined_name import DefinedName

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "合同信息"
    ws["A1"] = "[<项目名称>]结算单"
    ws["A1"].font = Font(bold=True, size=14)
    ws.merge_cells("A1:D1")
    ws["A2"], ws["B2"] = "甲方", "[<甲方>]"
    ws["A3"], ws["B3"] = "乙方", "[<乙方>]"
    ws["A4"], ws["B4"] = "编号", "[<合同编号>]"
    ws["B4"].comment = Comment("批注：[<合同编号>] 由系统生成", "王五")
    ws["A5"] = "双方"
    ws["B5"] = "RICH-TEXT-B5"  # this openpyxl writes no rich text: put in below
    ws["A6"] = "地址"
    ws["B6"] = "  [<地址>]  "
    ws["B6"].alignment = Alignment(wrap_text=True)
    ws["A7"], ws["B7"] = "金额", 12500.5
    ws["B7"].number_format = '#,##0.00"元"'
    ws["C7"] = "[<金额>]"
    ws["A8"], ws["B8"] = "日期", "[<签订日期>]"
    ws["C8"] = "=B2&\"-\"&B4"
    ws["A9"], ws["B9"] = "备注", "[<备注>][<备注>]"
    ws["A10"], ws["B10"] = "研发", "[<R&D 编号>]"
    wb.defined_names.append(DefinedName("合同甲方", attr_text="'合同信息'!$B$2"))
    data = wb.create_sheet("明细（一）")
    data.append(["项目", "数量", "说明"])
    for i, (name, qty) in enumerate([("设备", 3), ("安装", 1), ("维护", 12)]):
        data.append([name, qty, f"[<备注>]{i + 1}"])
    data["C5"] = "[<联系人>] [<电话>]"
    chart = BarChart()
    chart.title = "[<项目名称>]数量"
    chart.add_data(Reference(data, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    chart.set_categories(Reference(data, min_col=1, min_row=2, max_row=4))
    data.add_chart(chart, "E2")
    pic = wb.create_sheet("签章页")
    pic["A1"] = "[<甲方>]（盖章）"
    img = XlImage(io.BytesIO(tiny_png()))
    pic.add_image(img, "B3")
    hidden = wb.create_sheet("隐藏参数")
    hidden.sheet_state = "hidden"
    hidden["A1"] = "[<合同编号>]"
    hidden["A2"] = "[<甲方>]"
    work = tempfile.mkdtemp(prefix="tess-corpus-")
    path = os.path.join(work, "o.xlsx")
    wb.save(path)
    rich = ('<si><r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t>[&lt;甲</t></r>'
            '<r><rPr><sz val="11"/><rFont val="Calibri"/></rPr><t>方&gt;]与</t></r>'
            '<r><rPr><sz val="11"/><color rgb="FFC00000"/><rFont val="Calibri"/></rPr><t>[&lt;乙方&gt;]</t></r></si>')
    edit_package(path, {"xl/sharedStrings.xml": lambda t: t.replace("<si><t>RICH-TEXT-B5</t></si>", rich)})
    with open(path, "rb") as f:
        data = f.read()
    shutil.rmtree(work, ignore_errors=True)
    return data


def lo_xlsx():
    cell = lambda text, attrs="": f'<table:table-cell office:value-type="string"{attrs}><text:p>{text}</text:p></table:table-cell>'
    num = lambda v, style="": f'<table:table-cell office:value-type="float" office:value="{v}"{style}><text:p>{v}</text:p></table:table-cell>'
    row = lambda *cells: "<table:table-row>" + "".join(cells) + "</table:table-row>"
    sheet1 = (
        '<table:table table:name="报价单">'
        '<table:table-column table:number-columns-repeated="4"/>'
        + row(cell(f"{ph('项目名称')} 报价单", ' table:number-columns-spanned="3" table:number-rows-spanned="1"'),
              '<table:covered-table-cell/><table:covered-table-cell/>', cell(""))
        + row(cell("客户"), cell(f'[&lt;<text:span text:style-name="TB">甲方</text:span>&gt;]'),
              cell("编号"), cell(ph("合同编号")))
        + row(cell("联系人"), '<table:table-cell office:value-type="string"><office:annotation><dc:creator>王五</dc:creator>'
              f'<text:p>批注 {ph("联系人")}</text:p></office:annotation><text:p>{ph("联系人")}</text:p></table:table-cell>',
              cell("电话"), cell(f'<text:span text:style-name="TR">{ph("电话")}</text:span>'))
        + row(cell("金额"), num("980.5", ' table:style-name="ce1"'), cell("合计"),
              '<table:table-cell table:formula="of:=[.B4]*2" office:value-type="float" office:value="1961"><text:p>1961</text:p></table:table-cell>')
        + row(cell("两行"), cell(f"第一行 {ph('地址')}</text:p><text:p>第二行 {ph('备注')}"),
              cell(f"{ph('甲方')}{ph('乙方')}"), cell(f"  {ph('备注')}"))
        + row(cell("公式"), '<table:table-cell table:formula="of:=CONCATENATE(&quot;编号&quot;;[.D2])" office:value-type="string" '
              f'office:string-value="编号{ph("合同编号")}"><text:p>编号{ph("合同编号")}</text:p></table:table-cell>')
        + "</table:table>")
    sheet2 = ('<table:table table:name="付款计划" table:style-name="taHidden">'
              + row(cell("期次"), cell("金额"), cell("说明"))
              + row(num("1"), num("500"), cell(f"{ph('付款 方式')}"))
              + "</table:table>")
    sheet3 = ('<table:table table:name="Sheet 三">' + row(cell(f"签字：{ph('甲方')}"), cell(f"{ph('R&D 编号')}")) + "</table:table>")
    text = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document {ODF_NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:number-style style:name="N1"><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><number:text> 元</number:text></number:number-style>
 <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
 <style:style style:name="taHidden" style:family="table"><style:table-properties table:display="false"/></style:style>
 <style:style style:name="TB" style:family="text"><style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/></style:style>
 <style:style style:name="TR" style:family="text"><style:text-properties fo:color="#c00000"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:named-expressions><table:named-range table:name="客户名称" table:base-cell-address="$报价单.$B$2" table:cell-range-address="$报价单.$B$2"/></table:named-expressions>
{sheet1}{sheet2}{sheet3}
</office:spreadsheet></office:body></office:document>"""
    return soffice_convert("lo-quote.fods", text, "xlsx", "Calc MS Excel 2007 XML")


def excel_like_xlsx():
    """A workbook as Excel writes it, by hand: phonetic runs, rich text, inline strings, formula
    strings, an error, a hidden sheet and defined names."""
    shared = [
        f"<t>{ph('甲方')}</t>",
        f'<r><rPr><b/><sz val="11"/><color theme="1"/><rFont val="宋体"/><family val="3"/><charset val="134"/>'
        f'<scheme val="minor"/></rPr><t>[&lt;合同</t></r><r><rPr><sz val="11"/><color rgb="FFFF0000"/>'
        f'<rFont val="宋体"/><family val="3"/><charset val="134"/><scheme val="minor"/></rPr><t>编号&gt;]</t></r>'
        f'<phoneticPr fontId="1" type="noConversion"/>',
        f'<t>{ph("乙方")}</t><rPh sb="0" eb="2"><t>ヒノエ</t></rPh><phoneticPr fontId="1" type="noConversion"/>',
        f'<t xml:space="preserve">  {ph("地址")}  </t>',
        f"<t>{ph('甲方')}{ph('乙方')}</t>",
        f'<r><t>前缀</t></r><r><rPr><i/><sz val="11"/><rFont val="宋体"/></rPr><t>{ph("备注")}</t></r><r><t xml:space="preserve"> 后缀</t></r>',
        "<t>合同信息</t>",
        "<t>金额</t>",
        f"<t>{ph('R&D 编号')}</t>",
        f'<t>[&lt;项目</t><rPh sb="1" eb="3"><t>コウモク</t></rPh><phoneticPr fontId="1"/>',
        f"<t>{ph('联系人')}/{ph('联系人')}</t>",
    ]
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
           f'count="{len(shared) + 2}" uniqueCount="{len(shared)}">' + "".join(f"<si>{s}</si>" for s in shared) + "</sst>")
    ns = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
          'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac xr xr2 xr3" '
          'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
          'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
          'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2" '
          'xmlns:xr3="http://schemas.microsoft.com/office/spreadsheetml/2016/revision3"')

    def sheet(rows, extra=""):
        body = "".join(f'<row r="{i + 1}" spans="1:4" x14ac:dyDescent="0.2">{r}</row>' for i, r in enumerate(rows))
        return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
                f'<worksheet {ns} xr:uid="{{00000000-0001-0000-0000-000000000000}}"><dimension ref="A1:D{len(rows)}"/>'
                '<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="14.25" x14ac:dyDescent="0.2"/>'
                f'<cols><col min="1" max="4" width="24.625" customWidth="1"/></cols><sheetData>{body}</sheetData>{extra}'
                '<phoneticPr fontId="1" type="noConversion"/>'
                '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>')

    s = lambda ref, i, style="": f'<c r="{ref}"{style} t="s"><v>{i}</v></c>'
    sheet1 = sheet([
        s("A1", 6, ' s="1"') + '<c r="B1" s="1"/>',
        s("A2", 0) + s("B2", 1) + s("C2", 2),
        s("A3", 3) + s("B3", 4) + f'<c r="C3" t="inlineStr"><is><t>{ph("项目名称")}</t></is></c>',
        s("A4", 7) + '<c r="B4" s="2"><v>12500.5</v></c>' + '<c r="C4" s="2"><f>B4*2</f><v>25001</v></c>',
        f'<c r="A5" t="str"><f>A2&amp;"/"&amp;C2</f><v>{ph("甲方")}/{ph("乙方")}</v></c>'
        f'<c r="B5" t="inlineStr"><is><r><rPr><b/><sz val="11"/><rFont val="宋体"/></rPr><t>[&lt;签订</t></r>'
        f'<r><rPr><sz val="11"/><rFont val="宋体"/></rPr><t>日期&gt;]</t></r></is></c>'
        '<c r="C5" t="e"><f>1/0</f><v>#DIV/0!</v></c>' + '<c r="D5" t="b"><v>1</v></c>',
        s("A6", 5) + s("B6", 8) + s("C6", 9) + s("D6", 10),
        f'<c r="A7" t="str"><v>{ph("电话")}</v></c>' + f'<c r="B7" t="inlineStr"><is><t xml:space="preserve"> {ph("备注")}</t></is></c>',
    ], '<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>')
    sheet2 = sheet([s("A1", 0) + f'<c r="B1" t="inlineStr"><is><t>{ph("金额")}</t></is></c>'])
    wbx = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           f'<workbook {ns}><fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="27328"/>'
           '<workbookPr defaultThemeVersion="166925"/><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" '
           'windowHeight="12300"/></bookViews><sheets><sheet name="合同 信息" sheetId="1" r:id="rId1"/>'
           '<sheet name="隐藏" sheetId="2" state="hidden" r:id="rId2"/></sheets>'
           "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'合同 信息'!$A$1:$D$7</definedName>"
           "<definedName name=\"甲方名称\">'合同 信息'!$A$2</definedName></definedNames><calcPr calcId=\"191029\"/></workbook>")
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
              '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<numFmts count="1"><numFmt numFmtId="176" formatCode="#,##0.00&quot;元&quot;"/></numFmts>'
              '<fonts count="2"><font><sz val="11"/><name val="等线"/><family val="2"/><charset val="134"/></font>'
              '<font><sz val="9"/><name val="等线"/><family val="3"/><charset val="134"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
              '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center"/></xf>'
              '<xf numFmtId="176" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles></styleSheet>')
    sm = "application/vnd.openxmlformats-officedocument.spreadsheetml."
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             f'<Override PartName="/xl/workbook.xml" ContentType="{sm}sheet.main+xml"/>'
             f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{sm}worksheet+xml"/>'
             f'<Override PartName="/xl/worksheets/sheet2.xml" ContentType="{sm}worksheet+xml"/>'
             f'<Override PartName="/xl/styles.xml" ContentType="{sm}styles+xml"/>'
             f'<Override PartName="/xl/sharedStrings.xml" ContentType="{sm}sharedStrings+xml"/></Types>')
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    root_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
                 '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 f'<Relationship Id="rId1" Type="{rel}officeDocument" Target="xl/workbook.xml"/></Relationships>')
    wb_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{rel}worksheet" Target="worksheets/sheet1.xml"/>'
               f'<Relationship Id="rId2" Type="{rel}worksheet" Target="worksheets/sheet2.xml"/>'
               f'<Relationship Id="rId3" Type="{rel}styles" Target="styles.xml"/>'
               f'<Relationship Id="rId4" Type="{rel}sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    buf = io.BytesIO()
    entries = [("[Content_Types].xml", types), ("_rels/.rels", root_rels), ("xl/workbook.xml", wbx),
               ("xl/_rels/workbook.xml.rels", wb_rels), ("xl/worksheets/sheet1.xml", sheet1),
               ("xl/worksheets/sheet2.xml", sheet2), ("xl/styles.xml", styles), ("xl/sharedStrings.xml", sst)]
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 3, 1, 9, 30, 0)), text.encode("utf-8"),
                       zipfile.ZIP_DEFLATED)
    return buf.getvalue()


# ---------------------------------------------------------------------------------------------
# Packages as other tools leave them


class LegacyNameInfo(zipfile.ZipInfo):
    """An entry whose name is written in GBK and not marked as UTF-8, as zip tools of a Chinese
    system's code page write names."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800


def repacked_docx():
    """The LibreOffice contract unzipped and zipped again by a tool: directory entries, some
    parts stored, an added file named in GBK."""
    entries = read_zip(lo_contract_docx())
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        dirs = []
        for info, data in entries:
            folder = info.filename.rsplit("/", 1)[0] + "/" if "/" in info.filename else None
            if folder and folder not in dirs:
                dirs.append(folder)
                z.writestr(zipfile.ZipInfo(folder, date_time=(2024, 3, 1, 9, 30, 0)), b"")
            stored = info.filename.endswith(".rels") or info.filename == "word/document.xml"
            z.writestr(zipfile.ZipInfo(info.filename, date_time=(2024, 3, 1, 9, 30, 0)), data,
                       zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED)
        z.writestr(LegacyNameInfo("word/附件/说明.txt", date_time=(2024, 3, 1, 9, 30, 0)),
                   "附件说明".encode("gbk"), zipfile.ZIP_DEFLATED)
    return out.getvalue()


def pretty_docx():
    """The Word-like document as an XML tool writes it back: another prefix for the main
    namespace and indentation between elements (text elements left alone)."""
    entries = read_zip(word_like_docx())

    def pretty(text):
        text = re.sub(r"(</?)w:", r"\1ns0:", text)
        text = re.sub(r"(\s)w:([A-Za-z]+=)", r"\1ns0:\2", text)
        text = text.replace("xmlns:w=", "xmlns:ns0=").replace('mc:Ignorable="w14 wp14"', 'mc:Ignorable="w14 wp14"')
        # Indentation between tags, never inside a text element.
        return re.sub(r"(<(?!ns0:t[ >]|ns0:instrText[ >]|ns0:delText[ >])[^<>]*>)(?=<)", "\\1\n  ", text)

    out = []
    for info, data in entries:
        name = info.filename
        if re.fullmatch(r"word/(document|header\d+|footer\d+)\.xml", name):
            data = pretty(data.decode("utf-8")).encode("utf-8")
        out.append((info, data))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in out:
            z.writestr(info, data)
    return buf.getvalue()


# ---------------------------------------------------------------------------------------------

PRODUCERS = [
    ("lo-contract.docx", lo_contract_docx),
    ("lo-service.docx", lo_html_docx),
    ("pydocx-lease.docx", pydocx_docx),
    ("word-like-service.docx", word_like_docx),
    ("repacked-contract.docx", repacked_docx),
    ("pretty-service.docx", pretty_docx),
    ("openpyxl-settlement.xlsx", openpyxl_xlsx),
    ("lo-quote.xlsx", lo_xlsx),
    ("excel-like-info.xlsx", excel_like_xlsx),
]


def main():
    only = set(sys.argv[1:])
    for name, make in PRODUCERS:
        if only and name not in only:
            continue
        data = make()
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
