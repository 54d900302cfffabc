/*
 * Reads and edits the long-text dictionary rows of TLongTxtModN through the TDM database handle,
 * and reads earlier values of a long-text field from TContractMain. A node's code is its parent's
 * code followed by a four-digit group, so one level holds at most 9999 children. GetMaxNum finds
 * the next free group, and AddNode calls it inside its own transaction before inserting.
 * DeleteLeaf refuses a node that still has children.
 */
#include "records/LongTxtStore.h"

#include "common/Namespaces.h"
#include "records/BillNumbers.h"
#include "storage/TDM.h"

#include <QSet>

namespace tess::records {

namespace {
// Each level adds four digits to its parent's code, numbered from 0001 to 9999.
constexpr int kGroupWidth = 4;
constexpr int kMaxGroup = 9999;
// Length of the title that History shows for a value and uses to drop repeats.
constexpr int kHistoryTitleChars = 50;
} // namespace

QList<LongTxtNode> LongTxtStore::ReadAll() {
    QList<LongTxtNode> nodes;
    Statement st = m_dm.db().prepare(QStringLiteral(
        u"Select TypeCode,Title,Content,ParTypeCode,nLeveal from TLongTxtModN Order By TypeCode"));
    while (st.step())
        nodes.append({st.text(0), st.text(1), st.text(2), st.text(3), int(st.integer(4))});
    return nodes;
}

QString LongTxtStore::GetMaxNum(const QString& parCode) {
    const QString highest =
        parCode.isEmpty()
            ? m_dm.db().scalar(QStringLiteral(
                  u"Select Max(TypeCode) from TLongTxtModN where ParTypeCode='' or ParTypeCode is null"))
            : m_dm.db().scalar(QStringLiteral(u"Select Max(TypeCode) from TLongTxtModN where ParTypeCode=?"),
                               {parCode});
    // The last four characters of the highest sibling code give the first number tried: under
    // parent "0003" with highest "00030007", 7 + 1 = 8 gives "00030008". With no sibling the
    // search starts at 1.
    int next = highest.isEmpty() ? 1 : highest.right(kGroupWidth).toInt() + 1;
    // Both statements are prepared once and re-bound for each candidate code.
    Statement named = m_dm.db().prepare(QStringLiteral(u"Select count(*) from TDataPara where ") +
                                        m_dm.db().containsCondition(QStringLiteral("CalcStr")));
    Statement taken =
        m_dm.db().prepare(QStringLiteral(u"Select count(*) from TLongTxtModN where TypeCode=?"));
    // A candidate is skipped when a field formula names it as "[LONGTXTLINK]{code}" or a row
    // already has it. Once 9999 is passed, the empty result means the level is full.
    for (; next <= kMaxGroup; ++next) {
        const QString code = parCode + QString::number(next).rightJustified(kGroupWidth, u'0');
        named.reset();
        named.bind(1, QStringLiteral(u"[LONGTXTLINK]{") + code + u'}');
        named.step();
        taken.reset();
        taken.bind(1, code);
        taken.step();
        if (named.integer(0) == 0 && taken.integer(0) == 0)
            return code;
    }
    return QString();
}

QString LongTxtStore::AddNode(const QString& parCode, int parentDepth, const QString& title) {
    Transaction transaction(m_dm.db());
    // The code is picked inside the same transaction as the insert.
    const QString code = GetMaxNum(parCode);
    if (code.isEmpty())
        return code;
    // A new node starts with empty content, and nLeveal gets the parent's depth as given.
    m_dm.db().exec(QStringLiteral(u"Insert into TLongTxtModN (TypeCode,Title,Content,ParTypeCode,nLeveal) "
                                  u"Values(?,?,'',?,?)"),
                   {code, title, parCode, parentDepth});
    transaction.commit();
    return code;
}

bool LongTxtStore::DeleteLeaf(const QString& typeCode) {
    Transaction transaction(m_dm.db());
    // A node with any child keeps its row, and the transaction is left uncommitted.
    if (m_dm.db()
            .scalar(QStringLiteral(u"Select count(*) from TLongTxtModN where ParTypeCode=?"), {typeCode})
            .toInt() > 0)
        return false;
    m_dm.db().exec(QStringLiteral(u"Delete from TLongTxtModN where TypeCode=?"), {typeCode});
    transaction.commit();
    return true;
}

void LongTxtStore::Update(const QString& typeCode, const QString& title, const QString& content) {
    Transaction transaction(m_dm.db());
    m_dm.db().exec(QStringLiteral(u"Update TLongTxtModN Set Title=?,Content=? where TypeCode=?"),
                   {title, content, typeCode});
    transaction.commit();
}

QList<QPair<QString, QString>> LongTxtStore::History(const QString& typeCode, const QString& column,
                                                     int records) {
    QList<QPair<QString, QString>> values;
    // The column name comes from a field definition; anything else is refused.
    if (!IsValueColumnName(column))
        return values;
    // The column name is joined into the SQL only after IsValueColumnName accepts it, and records
    // is written in as a number. Rows come newest first.
    Statement st =
        m_dm.db().prepare(QStringLiteral(u"Select ") + column +
                          QStringLiteral(u" from TContractMain where MainTypeCode=? order by ID desc "
                                         u"limit ") +
                          QString::number(records));
    st.bind(1, typeCode);
    QSet<QString> titles;
    while (st.step()) {
        const QString value = st.text(0);
        // Values are told apart by their first 50 characters: of two values that share them, only
        // the newer one is listed.
        const QString title = value.left(kHistoryTitleChars);
        if (titles.contains(title))
            continue;
        titles.insert(title);
        values.append({title, value});
    }
    return values;
}

} // namespace tess::records
