// SPDX-License-Identifier: MIT
#include "Fom_Sub.h"

#include "Fom_Main.h"
#include "Unit_Variable.h"
#include "Unit_WideUses.h"
#include "ui_Fom_Sub.h"

// Shows the game's globals in the status column and turns its buttons into bets, double-ups and
// pay-outs. On creation the three panels move into the main window, so Form_Main must exist first.
// A bet or a Yes updates the globals and then calls StartShuffle, which returns only when the pick
// is open; a No pays the stake and starts the next bet phase. Keys go through the same buttons and
// work only while their panel is open.
TForm_Sub *Form_Sub = nullptr;

namespace {

constexpr int FontHeight = 20;
// Room for the column's bevel, one pixel at the top and one at the bottom.
constexpr int ColumnBevels = 2;
// The key 0 bets ten, the digit that has no button of its own.
constexpr int32_t ZeroKeyTag = 10;

// An open panel has a red prompt and black captions; a closed one is grey throughout.
template <typename Buttons>
void setPanelEnabled(TPanel *panel, TLabel *prompt, const Buttons &buttons, bool enabled)
{
    panel->setEnabled(enabled);
    prompt->setFontColor(enabled ? clRed : clGray);
    for (TBitBtn *button : buttons)
        button->setFontColor(enabled ? clBlack : clGray);
}

} // namespace

TForm_Sub::TForm_Sub(QWidget *parent) : TForm(parent), ui(std::make_unique<Ui::TForm_Sub>())
{
    setFontHeight(FontHeight);
    ui->setupUi(this);
    Pnl_Bet = ui->Pnl_Bet;
    Lbl_BetMes = ui->Lbl_BetMes;
    Pnl_Double = ui->Pnl_Double;
    Lbl_DoubleMes = ui->Lbl_DoubleMes;
    Pnl_Info = ui->Pnl_Info;
    Lbl_Coin = ui->Lbl_Coin;
    Lbl_Times = ui->Lbl_Times;
    Lbl_Hit = ui->Lbl_Hit;
    Lbl_Miss = ui->Lbl_Miss;
    Lbl_Bet = ui->Lbl_Bet;
    BB_Yes = ui->BB_Yes;
    BB_No = ui->BB_No;
    BB_Bets = {ui->BB_Bet1, ui->BB_Bet2, ui->BB_Bet3, ui->BB_Bet4, ui->BB_Bet5,
               ui->BB_Bet6, ui->BB_Bet7, ui->BB_Bet8, ui->BB_Bet9, ui->BB_Bet10};

    OnCreate = [this](QObject *sender) { FormCreate(sender); };
    for (TBitBtn *button : BB_Bets)
        button->OnClick = [this](QObject *sender) { BB_BetClick(sender); };
    BB_Yes->OnClick = [this](QObject *sender) { BB_YesClick(sender); };
    BB_No->OnClick = [this](QObject *sender) { BB_NoClick(sender); };
}

// Defined where ui_Fom_Sub.h has completed Ui::TForm_Sub, which the unique_ptr member needs for
// deletion.
TForm_Sub::~TForm_Sub() = default;

void TForm_Sub::FormCreate(QObject *)
{
    Pnl_Info->setAlign(alTop);
    Pnl_Bet->setAlign(alTop);
    Pnl_Double->setAlign(alTop);
    DockPanels();
    ShowInfo();
}

void TForm_Sub::DockPanels()
{
    Pnl_Info->setParentControl(Form_Main->Pnl_SubForm);
    Pnl_Bet->setParentControl(Form_Main->Pnl_SubForm);
    Pnl_Double->setParentControl(Form_Main->Pnl_SubForm);
    // The column gets its width before the main window, whose own width is the board's plus the
    // column's.
    Form_Main->Pnl_SubForm->setClientWidth(Pnl_Info->width());
    Form_Main->setClientWidth(checkedAdd(Form_Main->Img_Main->width(), Form_Main->Pnl_SubForm->width()));
    const int h = checkedAdd(checkedAdd(checkedAdd(Pnl_Info->height(), Pnl_Bet->height()), Pnl_Double->height()),
                             ColumnBevels);
    // The height only grows: a column shorter than the board leaves the board's height in place.
    if (Form_Main->ClientHeight() < h)
        Form_Main->setClientHeight(h);
}

void TForm_Sub::ShowInfo()
{
    ShowCoin();
    ShowBet();
    ShowTimes();
    ShowHitMiss();
    Pnl_Info->Update();
}

void TForm_Sub::ShowCoin()
{
    Lbl_Coin->setCaption(QStringLiteral("Coin  ") + QString::asprintf("%3d", Coins));
}

void TForm_Sub::ShowBet()
{
    Lbl_Bet->setCaption(QStringLiteral("Bet   ") + QString::asprintf("%3d", BetCoins));
}

void TForm_Sub::ShowTimes()
{
    // A BestCount of 0 or less is no record and shows as 0, even if the file held a negative
    // number.
    Lbl_Times->setCaption(QStringLiteral("Times ") + QString::asprintf("%3d/%3d", PlayCount, HasRecord() ? BestCount : 0));
}

void TForm_Sub::ShowHitMiss()
{
    int32_t hitPercent = 0;
    int32_t missPercent = 0;
    if (HitCount > 0) {
        // HitCount is above 0 here, so the total cannot be 0. The miss share is the remainder, not
        // rounded by itself, so the two add up to 100: 1 hit and 7 misses give 13 and 87, where
        // rounding 87.5 would give 88.
        hitPercent = checkedNarrow(RoundedPercent(HitCount, checkedAdd(HitCount, MissCount)));
        missPercent = checkedSub(100, hitPercent);
    } else {
        missPercent = MissCount > 0 ? 100 : 0;
    }
    Lbl_Hit->setCaption(QStringLiteral("Hit   ") + QString::asprintf("%3d/%3d%%", HitCount, hitPercent));
    Lbl_Miss->setCaption(QStringLiteral("Miss  ") + QString::asprintf("%3d/%3d%%", MissCount, missPercent));
}

void TForm_Sub::SetBetEnabled(bool Enabled)
{
    setPanelEnabled(Pnl_Bet, Lbl_BetMes, BB_Bets, Enabled);
}

void TForm_Sub::SetDoubleEnabled(bool Enabled)
{
    setPanelEnabled(Pnl_Double, Lbl_DoubleMes, std::array{BB_Yes, BB_No}, Enabled);
}

void TForm_Sub::BB_BetClick(QObject *Sender)
{
    // The cast holds because this handler is bound only to the bet buttons. Tag is the stake.
    const int32_t t = static_cast<TBitBtn *>(Sender)->Tag();
    // A bet beyond the purse stakes all of it: with 3 coins, the button for 10 bets 3 and leaves
    // 0.
    BetCoins = t > Coins ? Coins : t;
    Coins = checkedSub(Coins, BetCoins);
    PlayCount = checkedAdd(PlayCount, 1);
    // StartShuffle's ShowInfo writes every line again at once. Kept: the bet's own step shows the
    // three lines it changed.
    ShowCoin();
    ShowBet();
    ShowTimes();
    Form_Main->StartShuffle();
}

// Takes no coins: the doubled stake simply stays in BetCoins. Each Yes counts as a play and speeds
// the shuffle up, from 17 through 14, 11 and 8 to 5; the limit of four keeps WaitTime positive.
void TForm_Sub::BB_YesClick(QObject *)
{
    PlayCount = checkedAdd(PlayCount, 1);
    DoubleCount = checkedAdd(DoubleCount, 1);
    SetDoubleEnabled(false);
    WaitTime = checkedSub(WaitTime, WaitTimeStep);
    Form_Main->StartShuffle();
}

void TForm_Sub::BB_NoClick(QObject *)
{
    // Must precede StartSelectBet, which clears BetCoins and tests Coins against the goal.
    Coins = checkedAdd(Coins, BetCoins);
    DoubleCount = 0;
    SetDoubleEnabled(false);
    Form_Main->StartSelectBet();
}

TBitBtn *TForm_Sub::buttonForKey(QChar key) const
{
    if (key.isDigit()) {
        const int32_t tag = key.digitValue() == 0 ? ZeroKeyTag : key.digitValue();
        for (TBitBtn *button : BB_Bets) {
            // Matched by Tag, not by place in BB_Bets, so key and stake agree as BB_BetClick reads
            // the same Tag.
            if (button->Tag() == tag)
                return button;
        }
    }
    if (key.toUpper() == QLatin1Char('Y'))
        return BB_Yes;
    if (key.toUpper() == QLatin1Char('N'))
        return BB_No;
    return nullptr;
}

bool TForm_Sub::ClickButtonForKey(QChar Key)
{
    TBitBtn *button = buttonForKey(Key);
    // Only the panel is disabled, but in Qt a child of a disabled widget reports itself disabled.
    // The false lets FormKeyPress try the key as a card.
    if (!button || !button->isEnabled())
        return false;
    button->Click();
    return true;
}
