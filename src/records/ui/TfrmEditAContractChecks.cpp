// The record editor's value checks: a value its field's check refuses is marked in the grid,
// named under it once the clerk leaves the cell, and stored only when the clerk agrees.
#include "records/ui/TfrmEditAContract.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "convert/RegistryChecks.h"

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QTableWidget>

namespace tess::records::ui {

namespace {
// The reason a row's value fails its check; empty when it passes or has no check.
QString failureOf(const RecordField& f) {
    return CheckRegistryValue(f.CheckKind, f.Value);
}
} // namespace

QLabel* TfrmEditAContract::makeCheckStatus() {
    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setStyleSheet(QStringLiteral("color: #b00000; padding: 3px 6px;"));
    lblCheck->setWordWrap(true);
    lblCheck->hide();
    return lblCheck;
}

void TfrmEditAContract::markCheckedCell(int row) {
    QTableWidgetItem* item = Grid->item(row, ColValue);
    if (!item || row < 0 || row >= fieldRowCount())
        return;
    const QString reason = failureOf(m_form.rows[row]);
    item->setBackground(reason.isEmpty() ? QBrush(Qt::white) : QBrush(QColor(0xFF, 0xD6, 0xD6)));
    item->setToolTip(reason);
}

void TfrmEditAContract::showCheckStatus() {
    // Every value that still fails is named, so the line does not go away while the clerk moves
    // on to the next field; it clears once the last one is put right.
    QStringList lines;
    for (int row = 0; row < fieldRowCount(); ++row) {
        const RecordField& f = m_form.rows[row];
        if (const QString reason = failureOf(f); !reason.isEmpty())
            lines << QStringLiteral(u"“%1”未通过%2校验：%3")
                         .arg(f.PropertyName, RegistryCheckName(f.CheckKind), reason);
    }
    lblCheck->setText(lines.join(u'\n'));
    lblCheck->setVisible(!lines.isEmpty());
}

bool TfrmEditAContract::confirmFailingChecks() {
    QStringList lines;
    for (const RecordField& f : m_form.rows)
        if (const QString reason = failureOf(f); !reason.isEmpty())
            lines << QStringLiteral(u"%1「%2」：%3").arg(f.PropertyName, f.Value, reason);
    if (lines.isEmpty())
        return true;
    return m_prompt.question(
        QStringLiteral(u"以下值未通过校验：\n") + lines.join(u'\n') +
        QStringLiteral(u"\n\n如确需按原样（例如按证照所印）保存，请选“是”。仍要保存吗？"));
}

} // namespace tess::records::ui
