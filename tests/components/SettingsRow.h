/*
 * Builds one fixed row of a two-place mask edit, a three-choice list, a speed button and a plain
 * button, each a child of the row with its own object name and place, left to right in tab order.
 * It also counts the key presses that reach the row itself.
 */
#pragma once

#include "Buttons.h"
#include "ComboBox.h"
#include "MaskEdit.h"

#include <QKeyEvent>
#include <QWidget>

// The settings row as the main window lays it out, in its tab order.
class TSettingsRow : public QWidget
{
public:
    TSettingsRow()
    {
        setObjectName("FormControl");
        EDFreq = new TMaskEdit(this);
        EDFreq->setObjectName("EDFreq");
        // The mask is set before the text, so "20" is entered into the two places the mask makes.
        EDFreq->setEditMask("00;1; ");
        EDFreq->setText("20");
        EDFreq->setGeometry(10, 10, 80, 24);
        CBPort = new TComboBox(this);
        CBPort->setObjectName("CBPort");
        CBPort->setItems({"378", "278", "3BC"});
        CBPort->setGeometry(100, 10, 80, 24);
        BtnOK = new TSpeedButton(this);
        BtnOK->setObjectName("BtnOK");
        BtnOK->setText("Apply");
        BtnOK->setGeometry(190, 10, 60, 25);
        BtnSobe = new TButton(this);
        BtnSobe->setObjectName("BtnSobe");
        BtnSobe->setGeometry(260, 10, 25, 25);
        resize(300, 50);
    }

    // Counts only keys that no child took, since a child that handles a key does not pass it up to
    // the row.
    int KeysPassedOn = 0;

    TMaskEdit* EDFreq;
    TComboBox* CBPort;
    TSpeedButton* BtnOK;
    TButton* BtnSobe;

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        // Counted before the base handler, which ignores the event so it can travel further up.
        ++KeysPassedOn;
        QWidget::keyPressEvent(Event);
    }
};
