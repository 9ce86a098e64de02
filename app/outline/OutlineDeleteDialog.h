#pragma once

#include "app/widgets/CustomDialog.h"

#include <memory>

class CustomCheckBox;
class OutlineHeading;
class QDialogButtonBox;
class QLabel;

// Asks before a whole section of the document goes: OK is enabled only while
// the confirmation box is ticked, and accepting sends the deletion request.
class OutlineDeleteDialog : public CustomDialog
{
    Q_OBJECT

public:
    OutlineDeleteDialog(std::shared_ptr<OutlineHeading> heading, QWidget *parent = nullptr);
    ~OutlineDeleteDialog() override;

    QLabel *descriptionLabel() const { return m_labelDesc; }
    QLabel *warningLabel() const { return m_labelWarning; }
    CustomCheckBox *confirmCheckBox() const { return m_checkboxConfirm; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

protected:
    bool doBeforeAccepted() override;

private:
    QLabel *m_labelDesc;
    QLabel *m_labelWarning;
    CustomCheckBox *m_checkboxConfirm;
    QDialogButtonBox *m_buttonBox;
    std::shared_ptr<OutlineHeading> m_heading;
};
