/*
 * Builds a small confirmation dialog and, when it is accepted, announces on the signal bus which
 * section is to go; no text is removed here. The constructor lays out the labels, the check box
 * and the buttons and ties OK to the box. The heading handed in is held until doBeforeAccepted
 * sends it out with the request.
 */
#include "app/outline/OutlineDeleteDialog.h"

#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "core/markdown/OutlineHeading.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OutlineDeleteDialog::OutlineDeleteDialog(std::shared_ptr<OutlineHeading> heading, QWidget *parent)
    : CustomDialog(parent)
    , m_labelDesc(new QLabel(this))
    , m_labelWarning(new QLabel(this))
    , m_checkboxConfirm(new CustomCheckBox(this))
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
    , m_heading(std::move(heading))
{
    setObjectName(QStringLiteral("OutlineDeleteDialog"));
    resize(444, 156);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(10);
    layout->setContentsMargins(15, 15, 15, 15);
    m_labelDesc->setObjectName(QStringLiteral("labelDesc"));
    m_labelWarning->setObjectName(QStringLiteral("labelWarning"));
    m_checkboxConfirm->setObjectName(QStringLiteral("checkboxConfirm"));
    m_checkboxConfirm->setMinimumHeight(20);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_labelDesc);
    layout->addWidget(m_labelWarning);
    layout->addWidget(m_checkboxConfirm);
    layout->addStretch(1);
    layout->addWidget(m_buttonBox);

    setWindowTitle(tr("Delete"));
    // The em tags make the label show rich text, so the heading has to be escaped: "Use <b> tags"
    // would otherwise lose its "<b>" and turn the rest bold. Without a heading the quoted name is
    // empty.
    m_labelDesc->setText(tr("Delete all content of section \"<em>%1</em>\"?")
                             .arg(m_heading ? m_heading->text().toHtmlEscaped() : QString()));
    // The deletion is one step of the document's undo history.
    m_labelWarning->setText(tr("The section and all its subsections will be removed. "
                               "Undo in the editor brings them back."));
    m_labelDesc->setWordWrap(true);
    m_labelWarning->setWordWrap(true);
    m_checkboxConfirm->setText(tr("Yes, please delete."));
    m_checkboxConfirm->setChecked(false);

    QPushButton *ok = m_buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});
    // Matches the unticked box. From here on the bool that the box's pressed signal carries
    // switches the button.
    ok->setEnabled(false);
    connect(m_checkboxConfirm, &CustomCheckBox::pressed, ok, &QPushButton::setEnabled);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tall enough for the wrapped texts: a long heading takes several lines.
    resize(444, qMax(156, heightForWidth(444)));
}

OutlineDeleteDialog::~OutlineDeleteDialog() = default;

bool OutlineDeleteDialog::doBeforeAccepted()
{
    // Without a heading the dialog still closes as accepted, but no request goes out.
    if (m_heading)
        emit SignalBus::get()->outlineDeletingSection(m_heading);
    return true;
}
