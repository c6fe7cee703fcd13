// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/Controls.h"
#include "platform/base/Errors.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Graphics.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class TForm_Main;
}

// The board's fixed geometry and colour.
constexpr TColor BoardColor = 0x0280E010;
constexpr int32_t CardWidth = 42;
constexpr int32_t CardHeight = 56;

/** The game's window: the board with its cards, the message over it, and the status column. */
class TForm_Main : public TForm
{
    Q_OBJECT

public:
    explicit TForm_Main(QWidget *parent = nullptr);
    ~TForm_Main() override;

    // Designed components.
    TImage *Img_Main = nullptr;
    TLabel *Lbl_Mes = nullptr;
    TPanel *Pnl_SubForm = nullptr;

    CheckedArray<TRect, 3> CardRect;
    CheckedArray<uint8_t, 3> CardKind;

    // Event handlers.
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormCloseQuery(QObject *Sender, bool &CanClose);
    void Img_MainMouseDown(QObject *Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    /** Keys 1, 2 and 3 press the cards; the status panel's buttons take their keys first. */
    void FormKeyPress(QObject *Sender, QChar Key);

    /** Shows a text centred over the board, or hides the label for the empty text. */
    void SetMessage(const QString &Msg);

    // Board and cards.
    void DrawCardFaces();
    void DrawCardBacks();
    /** The slot under a board point, bounds included, or -1. */
    int32_t CardAtPoint(int32_t X, int32_t Y) const;

    // Shuffle.
    void ShuffleCards();
    void SwapCards(int32_t A, int32_t B, bool Reverse);
    void AnimateSwap(TRect RectA, TRect RectB, bool Reverse);

    // Round flow.
    void StartSelectBet();
    void StartShuffle();
    void StartSelectCard();
    void StartDoubleBet();
    void DoGameOver();
    void DoGameClear();
    void SaveNewRecord();
    void PickCard(int32_t X, int32_t Y);

private:
    void layOutCardSlots();
    void drawCardBack(const TRect &rect);
    TPoint slotCentre(int32_t slot) const;
    /** What a screen reader hears for each card: its number and what it shows. */
    std::vector<TImageItem> cardItems() const;

    bool facesShown = false;

    std::unique_ptr<Ui::TForm_Main> ui;
};

extern TForm_Main *Form_Main;
