#include "ui/field_editor.h"

#include <string_view>

#include "platform/dos/console.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t EnterKey = ControlCharacter::CarriageReturn;
constexpr std::uint8_t FirstCharacterKey = 32;  // codes 32-255 are typed

constexpr char Space = ' ';
constexpr char Minus = '-';
constexpr char DecimalPoint = '.';

// In numeric mode a text of exactly "-0.00" is taken as "0.00".
constexpr std::string_view NegativeZero = "-0.00";
constexpr std::string_view Zero = "0.00";

// The insert indicator, on the bottom row.
constexpr std::int16_t StatusRow = ScreenHeight;
constexpr std::int16_t InsertColumn = 31;
constexpr std::string_view InsertWord = "Insert";

// A message starts this far right of the field's width; the area cleared for
// it one column earlier. So four blank columns lie between ']' and a message.
constexpr std::int16_t MessageOffset = 6;
constexpr std::int16_t MessageClearOffset = 5;

// A message that does not fit on the field's row goes to the bottom row,
// right-aligned, ending one column short of the edge: a character written
// into the bottom-right cell moves the cursor past the end of the screen and
// scrolls it. A blank column is kept after the insert indicator.
constexpr std::int16_t StatusMessageLastColumn = ScreenWidth - 1;
constexpr std::int16_t StatusMessageFirstColumn =
    InsertColumn + static_cast<std::int16_t>(InsertWord.size()) + 1;

constexpr std::string_view MaxCharactersEntered = "Max characters entered";
constexpr std::string_view KeyNotANumber = "Key not a number";
constexpr std::string_view StayRightOfBracket = "Please stay right of '['";
constexpr std::string_view StayLeftOfBracket = "Please stay left of ']'";
constexpr std::string_view InvalidCharacter = "Invalid Character";

// The edit in progress. EditField sets it up; its inner steps share it.
std::int16_t FieldColumn = 0;
std::int16_t FieldRow = 0;
std::int16_t FieldWidth = 0;
bool NumericMode = false;
CountedString FieldText;
CountedString SavedText;
bool FieldAccepted = true;
// Field positions left of the cursor, 0 ... width; width puts it on ']'.
std::int16_t CursorIndex = 0;
bool InsertMode = false;
bool MessageShown = false;
// Where the shown message's area starts: it is cleared from there to the end
// of its row.
std::int16_t MessageClearColumn = 0;
std::int16_t MessageClearRow = 0;

// Text position p, 1 ... width.
char& TextAt(std::int16_t position)
{
    return FieldText[static_cast<std::size_t>(position - 1)];
}

std::int16_t ScreenRow()
{
    return static_cast<std::int16_t>(FieldRow + 1);
}

void PlaceCursor()
{
    MoveCursor(FieldColumn + 1 + CursorIndex, ScreenRow());
}

void UseFieldColors()
{
    SetColor(Blue, Background);
    SetColor(Yellow, Foreground);
}

void WritePositions(std::int16_t first, std::int16_t last)
{
    for (std::int16_t position = first; position <= last; ++position)
        WriteChar(TextAt(position));
}

bool MessageFitsFieldRow(const CountedString& message)
{
    const int firstColumn = FieldColumn + FieldWidth + MessageOffset;
    return firstColumn + static_cast<int>(message.Length()) - 1 <= ScreenWidth;
}

void ShowFieldMessage(CountedString message)
{
    MessageShown = true;
    Beep();
    while (KeyWaiting())
        ReadKeyCode();  // keys typed ahead of a wrong key are dropped

    SetColor(LightGray, Foreground);
    DrawField(FieldColumn, FieldRow, FieldWidth, FieldText, true);

    if (MessageFitsFieldRow(message)) {
        MessageClearColumn = static_cast<std::int16_t>(FieldColumn + FieldWidth + MessageClearOffset);
        MessageClearRow = ScreenRow();
        MoveCursor(FieldColumn + FieldWidth + MessageOffset, ScreenRow());
    } else {
        constexpr auto Room = static_cast<std::size_t>(StatusMessageLastColumn - StatusMessageFirstColumn + 1);
        message.Truncate(Room);
        MessageClearColumn = static_cast<std::int16_t>(StatusMessageLastColumn + 1 - message.Length());
        MessageClearRow = StatusRow;
        MoveCursor(MessageClearColumn, StatusRow);
    }
    SetColor(Red, Foreground);
    WriteString(message);

    UseFieldColors();
    PlaceCursor();
}

void ClearFieldMessage()
{
    if (!MessageShown)
        return;
    MessageShown = false;
    SetColor(LightGray, Foreground);
    SetColor(Black, Background);
    MoveCursor(MessageClearColumn, MessageClearRow);
    DoScreenAction(ClearToEndOfLine);
    PlaceCursor();
    UseFieldColors();
}

bool AdmittedInNumber(std::uint8_t key, std::int16_t cursorIndex)
{
    if (key == Space || key == DecimalPoint || (key >= '0' && key <= '9'))
        return true;
    return key == Minus && cursorIndex == 0;
}

void TypeCharacter(std::uint8_t key)
{
    const std::int16_t cursor = CursorIndex;
    if (cursor >= FieldWidth) {
        ShowFieldMessage(MaxCharactersEntered);
        return;
    }
    if (NumericMode && !AdmittedInNumber(key, cursor)) {
        ShowFieldMessage(KeyNotANumber);
        return;
    }

    const auto character = static_cast<char>(key);
    if (!InsertMode) {
        WriteChar(character);
        CursorIndex = static_cast<std::int16_t>(cursor + 1);
        TextAt(static_cast<std::int16_t>(cursor + 1)) = character;
        return;
    }
    // The character at the last position is pushed out of the field.
    for (std::int16_t position = FieldWidth; position >= cursor + 2; --position)
        TextAt(position) = TextAt(static_cast<std::int16_t>(position - 1));
    TextAt(static_cast<std::int16_t>(cursor + 1)) = character;
    CursorIndex = static_cast<std::int16_t>(cursor + 1);
    WritePositions(static_cast<std::int16_t>(cursor + 1), FieldWidth);
    PlaceCursor();
}

void CursorLeftStep()
{
    if (CursorIndex <= 0) {
        ShowFieldMessage(StayRightOfBracket);
        return;
    }
    --CursorIndex;
    PlaceCursor();
}

void CursorRightStep()
{
    if (CursorIndex >= FieldWidth) {
        ShowFieldMessage(StayLeftOfBracket);
        return;
    }
    ++CursorIndex;
    PlaceCursor();
}

void DeleteAtCursor()
{
    // On the ']' column there is no character under the cursor: nothing to do.
    if (CursorIndex >= FieldWidth)
        return;
    const std::int16_t cursor = CursorIndex;
    for (std::int16_t position = static_cast<std::int16_t>(cursor + 1); position < FieldWidth; ++position)
        TextAt(position) = TextAt(static_cast<std::int16_t>(position + 1));
    TextAt(FieldWidth) = Space;
    WritePositions(static_cast<std::int16_t>(cursor + 1), FieldWidth);
    PlaceCursor();
}

void DeleteLeftOfCursor()
{
    // On the first position this deletes the character under the cursor.
    if (CursorIndex > 0)
        --CursorIndex;
    PlaceCursor();
    DeleteAtCursor();
}

void ToggleInsertMode()
{
    InsertMode = !InsertMode;
    SetColor(LightGray, Foreground);
    MoveCursor(InsertColumn, StatusRow);
    if (InsertMode) {
        SetColor(Red, Foreground);
        WriteString(InsertWord);
    } else {
        DoScreenAction(ClearToEndOfLine);
    }
    PlaceCursor();
    UseFieldColors();
}

void RestoreEntryText()
{
    FieldText = SavedText;
    FieldAccepted = false;
}

void CursorToFirstPosition()
{
    CursorIndex = 0;
    PlaceCursor();
}

void CursorAfterLastNonSpace()
{
    CursorIndex = FieldWidth;
    while (CursorIndex > 0 && TextAt(CursorIndex) == Space)
        --CursorIndex;
    PlaceCursor();
}

void HandleKey(std::uint8_t key)
{
    if (key >= FirstCharacterKey)
        TypeCharacter(key);
    else if (key == KeyLeft)
        CursorLeftStep();
    else if (key == KeyRight)
        CursorRightStep();
    else if (key == KeyDel)
        DeleteAtCursor();
    else if (key == KeyBackspace)
        DeleteLeftOfCursor();
    else if (key == KeyIns)
        ToggleInsertMode();
    else if (key == KeyEsc)
        RestoreEntryText();
    else if (key == KeyHome)
        CursorToFirstPosition();
    else if (key == KeyEnd)
        CursorAfterLastNonSpace();
    else if (key != EnterKey)
        ShowFieldMessage(InvalidCharacter);
}

void RemoveTrailingSpaces(CountedString& text)
{
    while (!text.Empty() && text.Last() == Space)
        text.RemoveLast();
}

}  // namespace

void EditField(std::int16_t column, std::int16_t row, std::int16_t width, bool numeric, CountedString& text,
               bool& accepted)
{
    FieldColumn = column;
    FieldRow = row;
    FieldWidth = width;
    NumericMode = numeric;
    InsertMode = false;
    MessageShown = false;
    FieldAccepted = true;

    FieldText = text;
    if (NumericMode && FieldText == NegativeZero)
        FieldText = CountedString(Zero);
    SavedText = FieldText;
    while (FieldText.Length() < static_cast<std::size_t>(FieldWidth))
        FieldText.Append(Space);
    CursorIndex = 0;
    DrawField(FieldColumn, FieldRow, FieldWidth, FieldText, true);
    PlaceCursor();

    std::uint8_t key = 0;
    do {
        key = ReadKeyCode();
        ClearFieldMessage();
        HandleKey(key);
    } while (key != EnterKey && key != KeyEsc);

    if (NumericMode)
        RemoveTrailingSpaces(FieldText);
    SetColor(LightGray, Foreground);
    SetColor(Black, Background);
    MoveCursor(1, StatusRow);
    DoScreenAction(ClearToEndOfLine);
    DrawField(FieldColumn, FieldRow, FieldWidth, FieldText, false);

    text = FieldText;
    accepted = FieldAccepted;
}

void DrawField(std::int16_t column, std::int16_t row, std::int16_t width, CountedString text, bool active)
{
    MoveCursor(column, row + 1);
    DoScreenAction(ClearToEndOfLine);
    char opening = Space;
    char closing = Space;
    if (active) {
        SetColor(Blue, Background);
        SetColor(Yellow, Foreground);
        opening = '[';
        closing = ']';
    } else {
        SetColor(Black, Background);
        SetColor(LightGray, Foreground);
    }
    WriteChar(opening);
    WriteString(text);
    MoveCursor(column + width + 1, row + 1);
    WriteChar(closing);
}
