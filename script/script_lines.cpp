/*
 * Holds the generated script as two tables of lines and the function that turns one entry into
 * text. The header table sets switches, declares the script's variables and assigns most of the
 * answers to them; the procedure table then uses them by name, as in $TELNUM, to set up the modem,
 * dial, log on, fetch the mail packet, send replies and hang up. A variable renamed in one table
 * must therefore be renamed in the other, and a label must keep the spelling its jumps use. The
 * password and the baud rate go straight into their lines without a variable.
 */
#include "script/script_lines.hpp"

namespace callwright::script {

// Columns matter to the terminal program's script reader only as far as the
// words are separated, but users compare these files with the ones they know,
// so every space stands exactly where it always has.
const std::array<ScriptLine, kHeaderLineCount> kHeaderLines = {{
    {"TURNON      8_BIT"},
    {"TURNOFF     LINEFEED"},
    {"TURNOFF     NOISE"},
    {"TURNOFF     MUSIC"},
    {"TURNON      SCROLL"},
    {"TURNOFF     PRINT"},
    {"TURNOFF     ECHO"},
    {"TURNOFF     SPLIT"},
    {"TURNON      STATUSLN"},
    {"TURNOFF     DOORWAY"},
    {"STRING      QWKFILE REPFILE QWKPATH REPPATH TELNUM LIMIT"},
    {"STRING      INITIAL DOOR XFER NAME HOSTNAME"},
    {"ASSIGN      HOSTNAME     \"", &Answers::BbsName, "\""},
    {"ASSIGN      QWKFILE      ", &Answers::MailPacket, ".QWK"},
    {"ASSIGN      REPFILE      ", &Answers::MailPacket, ".REP"},
    {"ASSIGN      QWKPATH      ", &Answers::QwkDirectory, "\\"},
    {"ASSIGN      REPPATH      ", &Answers::ReplyDirectory, "\\"},
    {"ASSIGN      DOOR         ", &Answers::DoorCommand, ""},
    {"ASSIGN      XFER         ", &Answers::Protocol, ""},
    {"ASSIGN      NAME         \"", &Answers::LogonName, "\""},
    {"ASSIGN      TELNUM       \"ATDT ", &Answers::PhoneNumber, "^M\""},
    {"ASSIGN      LIMIT        ", &Answers::Retries, ""},
    {"ASSIGN      INITIAL       \"ATZE0^M\""},
    {"SETCOMM     ", &Answers::BaudRate, " 8 NONE 1"},
}};

// "\033\033" is the reply to "scape": two raw escape bytes. The DOS line has
// no closing quote; the terminal program's script reader has always taken it
// so, and users' copies of the script look like this.
const std::array<ScriptLine, kCallProcedureLineCount> kCallProcedureLines = {{
    {""},  // block 1
    {";---------------------------- Initialize the Modem ----------------------"},
    {"INIT:"},
    {"DELAY          1000"},
    {"ASSIGN         0 $LIMIT"},
    {"CLRSCR"},
    {"DISPLAY        \"Initializing Modem ... \""},
    {"DELAY          1000"},
    {"SEND           \"$INITIAL\""},
    {"WAITFOR        \"OK\""},
    {""},  // block 2
    {";----------------------------- Dial the Board ---------------------------"},
    {"GETON:"},
    {"WHEN           \"BUSY\"           AGAIN"},
    {"WHEN           \"NO DIALTONE\"    AGAIN"},
    {"WHEN           \"NO DIAL TONE\"   AGAIN"},
    {"WHEN           \"NO CARRIER\"     AGAIN"},
    {"PAUSE          2000"},
    {"DECR           0"},
    {"IF             \"$0\" < \"1\"       GETOUT"},
    {"TIMEOUT        75               GETON"},
    {"CLRSCR"},
    {"DISPLAYLN      \"Attempting to connect with $HOSTNAME\""},
    {"DISPLAYLN      \"Dial attempts left are $0\""},
    {"DISPLAYLN      \"Dialing string: $TELNUM\""},
    {"DELAY          100"},
    {"SEND           \"$TELNUM\""},
    {"WAITFOR        \"CONNECT\""},
    {"GOTO           ONTHESYSTEM"},
    {""},  // block 3
    {"AGAIN:"},
    {"PAUSE          1000"},
    {"SEND           \"ATH1^M\""},
    {"PAUSE          9000"},
    {"GOTO           GETON"},
    {""},  // block 4
    {";-------------------- We have connected to the System ------------------"},
    {"ONTHESYSTEM:"},
    {"WHEN           \"scape\"                    \"\033\033\""},
    {"WHEN           \"first name\"               \"*$NAME ", &Answers::Password, "^M^M\""},
    {"WHEN           \"ontinue\"                  \"C^M\""},
    {"WHEN           \"Would you like to view\"   \"N^M\""},
    {"WHEN           \"NO CARRIER\"               GETOUT"},
    {"TIMEOUT        600                        GETOUT"},
    {"SEND           \"^M\""},
    {"WAITFOR        \"MAIN MENU\""},
    {"DELAY          100"},
    {"SEND           \"M^M\""},
    {"DELAY          100"},
    {"SEND           \"^M\""},
    {"WAITFOR        \"MESSAGE MENU\""},
    {"DELAY          100"},
    {"SEND           \"$DOOR^M\""},
    {""},  // block 5
    {";-------------------- Call for the Download of the Mail Packet ---------"},
    {"DOWNSECTION:"},
    {"DL:"},
    {"SEND           \"^M\""},
    {"WAITFOR        \"TOMCAT MENU\""},
    {"DELAY          100"},
    {"SEND           \"D^M\""},
    {"WHEN           \"to download!\"             UPSECTION"},
    {"WHEN           \"NO CARRIER\"               GETOUT"},
    {"WAITFOR        \"oodbye when done\""},
    {"DELAY          1000"},
    {"SEND           \"Y^M\""},
    {"WHEN           \"Insufficient time\"        UPSECTION"},
    {"WAITFOR        \"Start\""},
    {"DELAY          100"},
    {"DOWNLOAD       $XFER $QWKPATH$QWKFILE"},
    {"DELAY          200"},
    {""},  // block 6
    {";-------------------------- Lets Upload the Replies ---------------------"},
    {"UPSECTION:"},
    {"SEND           \"^M\""},
    {"WHEN           \"NO CARRIER\"               GETOUT"},
    {"SEND           \"^M\""},
    {"WAITFOR        \"TOMCAT MENU\""},
    {"DELAY          100"},
    {"EXIST          $REPPATH$REPFILE           SENDEM"},
    {"GOTO           GETOUT"},
    {""},  // block 7
    {"SENDEM:"},
    {"SEND           \"U^M\""},
    {"DELAY          100"},
    {"WAITFOR        \"Start\""},
    {"PAUSE          1000"},
    {"UPLOAD         $XFER $REPPATH$REPFILE"},
    {"WHEN           \"Transfer UNCESSFUL!\"      UPSECTION"},
    {"DOS            \"DEL $REPPATH$REPFILE"},
    {"GOTO           ALLDONE"},
    {""},  // block 8
    {";--------------------------- Lets get out of Here ----------------------"},
    {"ALLDONE:"},
    {"SEND           \"^M\""},
    {"WAITFOR        \"TOMCAT MENU\""},
    {"DELAY          100"},
    {"SEND           \"G^M\""},
    {"PAUSE          5000"},
    {""},  // block 9
    {"GETOUT:"},
    {"HANGUP"},
    {"SEND           \"ATZ^M^~^~^~^~^~^~ATH1M0^M\""},
    {"SYSTEM         Y"},
    {"EXIT"},
}};

// Makes the text of one entry from either table, with the chosen answer between its two fixed
// parts. The entry names a field of Answers rather than holding a value, so the constant tables
// serve any set of answers. With MailPacket "MYBOARD", the entry for QWKFILE ends in
// "MYBOARD.QWK". No line ending is added, so whoever writes the script has to supply it.
std::string lineText(const ScriptLine& line, const Answers& answers) {
  // Starts from a copy of the fixed part, so the additions below leave the shared table as it was.
  // The spaces that set the columns are part of this text and pass through unchanged.
  std::string text(line.before);
  // Entries of fixed text alone name no field, and reading through a null member pointer is
  // undefined, so the test must come first. The answer goes in exactly as stored, without trimming
  // or quoting; quotes that appear around it, as for NAME, belong to the fixed parts. An empty
  // answer simply leaves the two parts side by side.
  if (line.answer != nullptr) text += answers.*line.answer;
  // Carries what must follow the answer directly, such as the backslash that ends a directory, so
  // that $QWKPATH$QWKFILE in the download line forms a full path without a separator of its own.
  text += line.after;
  return text;
}

}  // namespace callwright::script
