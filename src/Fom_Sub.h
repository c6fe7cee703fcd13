// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Forms.h"

#include <array>
#include <memory>

namespace Ui {
class TForm_Sub;
}

/** The never-shown window whose three status panels are docked into the main window. */
class TForm_Sub : public TForm
{
    Q_OBJECT

public:
    explicit TForm_Sub(QWidget *parent = nullptr);
    ~TForm_Sub() override;

    // Designed components.
    TPanel *Pnl_Bet = nullptr;
    TLabel *Lbl_BetMes = nullptr;
    TPanel *Pnl_Double = nullptr;
    TLabel *Lbl_DoubleMes = nullptr;
    TPanel *Pnl_Info = nullptr;
    TLabel *Lbl_Coin = nullptr;
    TLabel *Lbl_Times = nullptr;
    TLabel *Lbl_Hit = nullptr;
    TLabel *Lbl_Miss = nullptr;
    TLabel *Lbl_Bet = nullptr;
    TBitBtn *BB_Yes = nullptr;
    TBitBtn *BB_No = nullptr;
    std::array<TBitBtn *, 10> BB_Bets{};

    // Event handlers.
    void FormCreate(QObject *Sender);
    void BB_BetClick(QObject *Sender);
    void BB_YesClick(QObject *Sender);
    void BB_NoClick(QObject *Sender);

    /** Moves the three panels into the main window's column and gives the window its final size. */
    void DockPanels();
    /** Writes every status text from the game state and repaints at once. */
    void ShowInfo();
    void ShowCoin();
    void ShowBet();
    void ShowTimes();
    void ShowHitMiss();
    void SetBetEnabled(bool Enabled);
    void SetDoubleEnabled(bool Enabled);
    /** Clicks the button a key stands for (digits the bet of that Tag, 0 the bet of 10, Y Yes,
     *  N No) when its panel is open; false when the key stands for none that can click. */
    bool ClickButtonForKey(QChar Key);

private:
    TBitBtn *buttonForKey(QChar key) const;

    std::unique_ptr<Ui::TForm_Sub> ui;
};

extern TForm_Sub *Form_Sub;
