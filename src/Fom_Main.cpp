// SPDX-License-Identifier: MIT
#include "Fom_Main.h"

#include "Fom_Sub.h"
#include "Unit_File.h"
#include "Unit_Variable.h"
#include "Unit_WideUses.h"
#include "platform/app/Application.h"
#include "platform/base/Clock.h"
#include "platform/input/Handlers.h"
#include "platform/base/Random.h"
#include "ui_Fom_Main.h"

#include <iterator>

// Runs the board and the round played on it: bet, shuffle, pick, then a pay-out, a double-up or
// the end of the game. GameMode names the phase; the Start and Do methods set it and call one
// another, while the status form's buttons start the next shuffle or bet. CardKind says which slot
// holds the circle, and after creation SwapCards merely permutes it; CardRect stays as laid out.
// Animation and pauses run inside the handler that caused them, so those calls return late.
// Form_Sub must exist by the time this window is shown.
TForm_Main *Form_Main = nullptr;

namespace {

constexpr int FontHeight = 20;
constexpr int MessageTop = 56;
constexpr int32_t FirstSlotLeft = 20;
constexpr int32_t SlotTop = 112;
constexpr int32_t SlotGap = 56;
constexpr int32_t BoardMargin = 20;
constexpr int32_t BoardHeight = 280;
constexpr int32_t MarkHalf = 12;
constexpr int MarkPenWidth = 3;

constexpr int32_t HalfTurn = 180;

// Slot a lies left of slot b in each row, so AnimateSwap gets a positive radius. reverse picks the
// card that passes above: false lifts the one from slot a, true the one from slot b.
struct SwapChoice
{
    int32_t a;
    int32_t b;
    bool reverse;
};

// A draw from 0 to 5 picks one row.
constexpr SwapChoice SwapTable[] = {
    {0, 1, false}, {1, 2, false}, {0, 2, false}, {0, 1, true}, {1, 2, true}, {0, 2, true},
};
constexpr int32_t SwapChoices = int32_t(std::size(SwapTable));

TRect cardAt(TPoint topLeft)
{
    return TRect{topLeft.X, topLeft.Y, checkedAdd(topLeft.X, CardWidth), checkedAdd(topLeft.Y, CardHeight)};
}

// Keys 1, 2 and 3 stand for the left, middle and right card.
int32_t slotForKey(QChar key)
{
    // digitValue is -1 for a character that is no digit, so one range test turns away letters as
    // well as 0 and 4 to 9: '2' gives slot 1, 'x' gives -1.
    const int value = key.digitValue();
    return value >= 1 && value <= 3 ? value - 1 : -1;
}

// Waits until the frame begun at lastFrame has lasted frameMs(WaitTime): busily, except where
// the platform must give the thread away for the frame to show. The difference is taken modulo
// 2^32, so the clock's wrap to 0 never stalls a frame.
void waitForNextFrame(uint32_t lastFrame)
{
    const uint32_t length = uint32_t(frameMs(WaitTime));
    // A frame begun at 4294967290 with the clock now at 12 has lasted 18 ms, since the unsigned
    // difference wraps too.
    while (uint32_t(timeGetTime() - lastFrame) < length)
        IdleUntil(lastFrame + length);
}

} // namespace

TForm_Main::TForm_Main(QWidget *parent) : TForm(parent), ui(std::make_unique<Ui::TForm_Main>())
{
    setFontHeight(FontHeight);
    ui->setupUi(this);
    Img_Main = ui->Img_Main;
    Lbl_Mes = ui->Lbl_Mes;
    Pnl_SubForm = ui->Pnl_SubForm;

    OnCreate = [this](QObject *sender) { FormCreate(sender); };
    OnShow = [this](QObject *sender) { FormShow(sender); };
    OnCloseQuery = [this](QObject *sender, bool &canClose) { FormCloseQuery(sender, canClose); };
    OnKeyPress = [this](QObject *sender, QChar key) { FormKeyPress(sender, key); };
    Img_Main->OnMouseDown = [this](QObject *sender, TMouseButton button, TShiftState shift, int32_t x,
                                   int32_t y) { Img_MainMouseDown(sender, button, shift, x, y); };
    Img_Main->AccessibleItems = [this] { return cardItems(); };
}

// Defined here, where ui_Fom_Main.h is included: the header only declares Ui::TForm_Main, and
// unique_ptr needs the complete type to delete it.
TForm_Main::~TForm_Main() = default;

void TForm_Main::FormCreate(QObject *)
{
    setDoubleBuffered(true);
    Randomize();
    setCaption(QStringLiteral("Pendrixゲーム"));
    // Must come before LoadIniFile, which builds the record's file name from AppPath when the
    // record lies beside the program.
    AppPath = ExtractFilePath(Application->ExeName());
    layOutCardSlots();
    // The board's width follows from the last slot, so the slots are laid out first: the cards
    // start at 20, 118 and 216, the last ends at 258, and the margin makes 278.
    Img_Main->setGeometry(0, 0, checkedAdd(CardRect[2].Right, BoardMargin), BoardHeight);
    Img_Main->setBitmapSize(Img_Main->width(), Img_Main->height());
    Img_Main->Canvas().Pen.Color = BoardColor;
    Img_Main->Canvas().Brush.Color = BoardColor;
    Img_Main->Canvas().FillRect(Img_Main->BoundsRect());
    Lbl_Mes->setCaption(QString());
    Lbl_Mes->move(Lbl_Mes->x(), MessageTop);
    Pnl_SubForm->setAlign(alRight);
    setClientWidth(Img_Main->width());
    setClientHeight(Img_Main->height());
    setColor(BoardColor);
    // ResetGame below sets these two again. Kept: creating the window sets phase and pace itself,
    // then resets the game.
    GameMode = gmSelectBet;
    WaitTime = StartWaitTime;
    // Exactly one slot holds a 1, the circle. ResetGame leaves this array alone, so a new game
    // goes on from the last arrangement.
    CardKind = {0, 1, 0};
    DrawCardFaces();
    SetMessage(QString());
    ResetGame();
    LoadIniFile();
}

// Saves on each request to close and leaves the answer as it came. An exception from a failed
// write is not caught here.
void TForm_Main::FormCloseQuery(QObject *, bool &)
{
    SaveIniFile();
}

void TForm_Main::SetMessage(const QString &Msg)
{
    Lbl_Mes->setCaption(Msg);
    if (!Msg.isEmpty()) {
        Lbl_Mes->setVisible(true);
        // Centring needs the label's width, so the caption is set first; only x changes, and the
        // height set in FormCreate stays.
        Lbl_Mes->move(Img_Main->ClientWidth() / 2 - Lbl_Mes->width() / 2, Lbl_Mes->y());
    } else {
        Lbl_Mes->setVisible(false);
    }
    Lbl_Mes->Update();
}

void TForm_Main::layOutCardSlots()
{
    int32_t left = FirstSlotLeft;
    for (int i = 0; i < 3; ++i) {
        const int32_t right = checkedAdd(left, CardWidth);
        CardRect[i] = TRect{left, SlotTop, right, checkedAdd(SlotTop, CardHeight)};
        left = checkedAdd(right, SlotGap);
    }
}

void TForm_Main::DrawCardFaces()
{
    TCanvas &canvas = Img_Main->Canvas();
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
    for (int i = 0; i < 3; ++i) {
        const TRect &r = CardRect[i];
        canvas.Pen.Width = 1;
        canvas.Pen.Color = clBlack;
        canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        canvas.Pen.Width = MarkPenWidth;
        // Halving the width and adding it to the left edge gives the centre: for the first card 20
        // + 42 / 2 = 41, so its mark spans 29 to 53.
        const int32_t cx = checkedAdd(r.Left, checkedSub(r.Right, r.Left) / 2);
        const int32_t cy = checkedAdd(r.Top, checkedSub(r.Bottom, r.Top) / 2);
        if (CardKind[i] == 1) {
            canvas.Pen.Color = clRed;
            canvas.Ellipse(cx - MarkHalf, cy - MarkHalf, cx + MarkHalf, cy + MarkHalf);
        } else {
            canvas.Pen.Color = clBlack;
            canvas.Polygon({{cx - MarkHalf, cy - MarkHalf}, {cx + MarkHalf, cy + MarkHalf}});
            canvas.Polygon({{cx + MarkHalf, cy - MarkHalf}, {cx - MarkHalf, cy + MarkHalf}});
        }
    }
    // DrawCardBacks and AnimateSwap set no pen width and count on 1 here; a width of 3 left over
    // would thicken their outlines.
    canvas.Pen.Width = 1;
    canvas.Pen.Color = clBlack;
    Update();
    // Set before ItemsChanged, so that a reader asking cardItems at that moment gets the new
    // state.
    facesShown = true;
    Img_Main->ItemsChanged();
}

void TForm_Main::DrawCardBacks()
{
    TCanvas &canvas = Img_Main->Canvas();
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clAqua;
    for (int i = 0; i < 3; ++i) {
        const TRect &r = CardRect[i];
        canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    }
    Update();
    facesShown = false;
    Img_Main->ItemsChanged();
}

int32_t TForm_Main::CardAtPoint(int32_t X, int32_t Y) const
{
    for (int32_t i = 0; i < 3; ++i) {
        const TRect &r = CardRect[i];
        // Both edges count, yet no point can match two cards, as 56 pixels lie between neighbours:
        // x = 62 still hits the first card, 63 misses.
        if (r.Left <= X && X <= r.Right && r.Top <= Y && Y <= r.Bottom)
            return i;
    }
    return -1;
}

// The slot must be 0 to 2. The centre lies within the bounds CardAtPoint tests, so a key press
// finds the same card as a click.
TPoint TForm_Main::slotCentre(int32_t slot) const
{
    const TRect &r = CardRect[slot];
    return TPoint{checkedAdd(r.Left, checkedSub(r.Right, r.Left) / 2), checkedAdd(r.Top, checkedSub(r.Bottom, r.Top) / 2)};
}

std::vector<TImageItem> TForm_Main::cardItems() const
{
    std::vector<TImageItem> items;
    for (int32_t i = 0; i < 3; ++i) {
        // CardKind is consulted only while the faces show; otherwise the spoken text would give
        // the circle away.
        const QString shows = !facesShown ? QStringLiteral("face down")
                              : CardKind[i] != 0 ? QStringLiteral("circle")
                                                 : QStringLiteral("cross");
        items.push_back({QStringLiteral("Card %1: %2").arg(i + 1).arg(shows), CardRect[i]});
    }
    return items;
}

// Draws with whatever pen and brush are set, so AnimateSwap also uses it to erase, with both in
// the board's colour.
void TForm_Main::drawCardBack(const TRect &rect)
{
    Img_Main->Canvas().Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

// Runs to its end before returning. At the starting pace a swap is 18 frames of at least 18 ms, so
// five swaps take about 1.6 seconds after the pause. Draws are independent, and one swap may undo
// the last.
void TForm_Main::ShuffleCards()
{
    DrawCardBacks();
    Sleep(ShufflePause);
    for (int i = 0; i < SwapsPerShuffle; ++i) {
        const SwapChoice &choice = SwapTable[Random(SwapChoices)];
        SwapCards(choice.a, choice.b, choice.reverse);
    }
}

void TForm_Main::SwapCards(int32_t A, int32_t B, bool Reverse)
{
    const TRect rectA = CardRect[A];
    const TRect rectB = CardRect[B];
    AnimateSwap(rectA, rectB, Reverse);
    // The kinds change places only after the animation, and CardRect does not change: the cards'
    // contents move between fixed slots.
    SwapByte(CardKind[A], CardKind[B]);
}

// Turns both cards half a circle about the midpoint of their slots, always opposite each other.
// For slots 0 and 1 the radius is (118 - 20) / 2 = 49 and the centre's x is 69. For slots 0 and 2
// the radius of 98 carries both cards clear of the middle one, so that one needs no redrawing.
void TForm_Main::AnimateSwap(TRect RectA, TRect RectB, bool Reverse)
{
    TCanvas &canvas = Img_Main->Canvas();
    TRect a = RectA;
    TRect b = RectB;
    uint32_t lastFrame = timeGetTime();
    const int32_t r = checkedSub(RectB.Left, RectA.Left) / 2;
    const int32_t cx = checkedAdd(RectA.Left, r);
    const int32_t cy = RectA.Top;
    int32_t angle = Reverse ? 0 : HalfTurn;
    for (;;) {
        // The outline must take the board's colour too, or each step would leave a black frame
        // behind. Both old places are erased before either card is drawn, so no erasing cuts into
        // a new position.
        canvas.Pen.Color = BoardColor;
        canvas.Brush.Color = BoardColor;
        drawCardBack(a);
        drawCardBack(b);
        // CirclePoint negates the angle and y grows downwards, so angles between 0 and 180 lie
        // above the centre: card a takes the upper arc in both directions.
        angle = Reverse ? checkedAdd(angle, AngleStep) : checkedSub(angle, AngleStep);
        a = cardAt(CirclePoint(cx, cy, r, angle));
        b = cardAt(CirclePoint(cx, cy, r, checkedAdd(angle, HalfTurn)));
        canvas.Pen.Color = clBlack;
        canvas.Brush.Color = clAqua;
        drawCardBack(a);
        drawCardBack(b);
        Update();
        waitForNextFrame(lastFrame);
        // Taken from the clock anew, not from the planned end, so a late frame does not shorten
        // the ones after it.
        lastFrame = timeGetTime();
        // AngleStep has to divide 180. With 10 the last frame lands on exactly 0 or 180, which
        // draws both cards squarely in the slots.
        if (angle <= 0 || angle >= HalfTurn)
            break;
    }
}

void TForm_Main::FormShow(QObject *)
{
    Form_Sub->SetBetEnabled(false);
    Form_Sub->SetDoubleEnabled(false);
    StartSelectBet();
}

void TForm_Main::StartSelectBet()
{
    // The goal is tested only here, so a stake still in play does not count. DoGameClear calls
    // back into this method, but ResetGame has set Coins to 10 by then, so the second call goes on
    // to the bet.
    if (Coins >= ClearCoins) {
        DoGameClear();
        return;
    }
    GameMode = gmSelectBet;
    BetCoins = 0;
    DoubleCount = 0;
    WaitTime = StartWaitTime;
    Form_Sub->ShowInfo();
    SetMessage(QStringLiteral("Select Bet?"));
    Form_Sub->SetBetEnabled(true);
}

// Called from the click handlers for a bet and for Yes, once they have set stake and pace; it
// returns with the pick already open.
void TForm_Main::StartShuffle()
{
    GameMode = gmShuffle;
    Form_Sub->ShowInfo();
    SetMessage(QString());
    Form_Sub->SetBetEnabled(false);
    ShuffleCards();
    // Presses made during the animation arrive now, while the phase still ignores them.
    Application->ProcessMessages();
    StartSelectCard();
}

void TForm_Main::StartSelectCard()
{
    GameMode = gmSelectCard;
    Form_Sub->ShowInfo();
    SetMessage(QStringLiteral("Select ○ Card?"));
}

void TForm_Main::Img_MainMouseDown(QObject *, TMouseButton, TShiftState, int32_t X, int32_t Y)
{
    if (GameMode == gmSelectCard)
        PickCard(X, Y);
}

// Buttons come first because digits have two meanings: 1 bets one coin while the bet panel is open
// and picks the left card once it is closed. The card path goes through the mouse handler, so its
// phase check holds for keys too.
void TForm_Main::FormKeyPress(QObject *, QChar Key)
{
    if (Form_Sub->ClickButtonForKey(Key))
        return;
    const int32_t slot = slotForKey(Key);
    if (slot == -1)
        return;
    const TPoint centre = slotCentre(slot);
    Img_MainMouseDown(Img_Main, mbLeft, {}, centre.X, centre.Y);
}

void TForm_Main::PickCard(int32_t X, int32_t Y)
{
    const int32_t slot = CardAtPoint(X, Y);
    // A press between the cards changes nothing, and the pick stays open.
    if (slot == -1)
        return;
    DrawCardFaces();
    const bool hit = CardKind[slot] != 0;
    if (hit) {
        SetMessage(QStringLiteral("Hit!"));
        HitCount = checkedAdd(HitCount, 1);
        BetCoins = checkedMul(BetCoins, 2);
    } else {
        SetMessage(QStringLiteral("Miss!"));
        MissCount = checkedAdd(MissCount, 1);
        BetCoins = 0;
    }
    Form_Sub->ShowInfo();
    Sleep(ResultPause);
    SetMessage(QString());
    if (hit) {
        // A bet of 10 becomes 20 on the first hit, with DoubleCount at 0, and an offer follows.
        // After four accepted offers the fifth hit makes it 320, which is paid out directly.
        if (DoubleCount < MaxDoubleUps) {
            StartDoubleBet();
        } else {
            Coins = checkedAdd(Coins, BetCoins);
            StartSelectBet();
        }
    } else if (Coins <= 0) {
        // The stake left Coins when the bet was placed, so 0 here means that nothing remains to
        // bet with.
        DoGameOver();
    } else {
        StartSelectBet();
    }
}

void TForm_Main::StartDoubleBet()
{
    GameMode = gmDoubleBet;
    Form_Sub->ShowInfo();
    SetMessage(QStringLiteral("Double Bet?"));
    Form_Sub->SetDoubleEnabled(true);
}

void TForm_Main::DoGameOver()
{
    GameMode = gmGameOver;
    Form_Sub->ShowInfo();
    SetMessage(QStringLiteral("GameOver"));
    Sleep(GameEndPause);
    // Reset only after the pause, so the final counts stay on view beside the message.
    ResetGame();
    StartSelectBet();
}

void TForm_Main::DoGameClear()
{
    GameMode = gmGameClear;
    // Decided before BestCount is overwritten: the comparison is strict, so asking afterwards
    // would always answer no.
    const bool newRecord = isBetterRecord(PlayCount);
    if (newRecord)
        BestCount = PlayCount;
    Form_Sub->ShowInfo();
    if (newRecord) {
        SaveNewRecord();
        // Another run (a page's other tab) may have stored a better record meanwhile: the save
        // keeps that one, and so it shows.
        if (BestCount != PlayCount)
            Form_Sub->ShowInfo();
    }
    SetMessage(QStringLiteral("GameClear!"));
    Sleep(GameEndPause);
    ResetGame();
    StartSelectBet();
}

void TForm_Main::SaveNewRecord()
{
    // A new record goes to the disk at once, before "GameClear!" shows, so a crash or a lost
    // display cannot take it. A save that fails shows its error box, and the game goes on; the
    // close tries again.
    runHandler([] { SaveIniFile(); });
}
