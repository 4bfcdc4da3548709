/*
 * Turns a filter expression into a parenthesised SQL WHERE text plus positional parameters, in two
 * passes. The constructor rejects over-long input and tokenizes the whole string; parse then walks
 * the tokens by recursive descent (expression, term, factor, comparison, literal), with pos_ as
 * the shared cursor. Each comparison resolves its field against the table's definitions and
 * appends its value to params_, so the ? marks and the parameter list stay in the same order.
 * Every failure goes through error, which throws with the expression, quoted up to kQuotedChars
 * characters, and the position of the token under the cursor.
 */
#include "engine/FilterParser.h"

#include "engine/EngineError.h"
#include "engine/FieldValues.h"
#include "engine/Sqlite.h"

#include <vector>

namespace zel {

namespace {

// How much of a long expression an error message quotes.
constexpr int kQuotedChars = 200;

// A lexical unit. position is the source index of its first character, and End marks the end of
// the input.
struct Token
{
    enum Kind { Name, Text, Number, Operator, Open, Close, End } kind = End;
    QString text;
    int position = 0;
};

class Parser
{
public:
    Parser(const QString& expression, const QList<FieldDef>& fields, const QString& tableName)
        : source_(expression), fields_(fields), tableName_(tableName)
    {
        if (source_.size() > kMaxFilterLength)
            throw EngineError(ErrorCode::FilterError,
                              QStringLiteral("The filter \"%1\" of the table %2 is not valid: it has %3 characters, "
                                             "at most %4 are allowed")
                                  .arg(quotedSource(), tableName_)
                                  .arg(source_.size())
                                  .arg(kMaxFilterLength),
                              tableName_);
        tokenize();
    }

    SqlCondition parse()
    {
        SqlCondition condition;
        // Only the End token was produced, so a blank expression yields an empty where, which
        // selects every record.
        if (tokens_.size() == 1)
            return condition;
        // Parenthesised whole, so that callers may add terms with AND.
        condition.where = QLatin1Char('(') + expression() + QLatin1Char(')');
        // Leftover tokens are refused: for example, A = 1 B = 2 stops after the first comparison,
        // leaving B as the current token, and fails here.
        if (current().kind != Token::End)
            error(QStringLiteral("unexpected \"%1\"").arg(current().text));
        condition.params = params_;
        return condition;
    }

private:
    // One level of nesting (a NOT or a parenthesis) while it is parsed.
    class Level
    {
    public:
        // Counts a level on entry and refuses the level past kMaxFilterDepth. The destructor
        // undoes the count even while an error unwinds, so depth_ tracks the open NOT and
        // parenthesis nesting.
        explicit Level(Parser& parser) : parser_(parser)
        {
            if (++parser_.depth_ > kMaxFilterDepth)
                parser_.error(QStringLiteral("more than %1 levels of NOT and parentheses").arg(kMaxFilterDepth));
        }
        ~Level() { --parser_.depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        Parser& parser_;
    };

    QString quotedSource() const
    {
        return source_.size() > kQuotedChars ? source_.left(kQuotedChars) + QStringLiteral("...") : source_;
    }

    // Reports the current token's position plus one, so the first character is position 1.
    [[noreturn]] void error(const QString& why) const
    {
        throw EngineError(ErrorCode::FilterError,
                          QStringLiteral("The filter \"%1\" of the table %2 is not valid: %3 at position %4")
                              .arg(quotedSource(), tableName_, why)
                              .arg(current().position + 1),
                          tableName_);
    }

    const Token& current() const { return tokens_[pos_]; }
    bool isKeyword(const char* word) const
    {
        // Keywords are Name tokens compared without regard to case, so or, Or and OR all join
        // terms; a quoted text 'OR' is a Text token and never a keyword.
        return current().kind == Token::Name && current().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Fills tokens_ and ends with an End token. On a lexical error the bad token is pushed and
    // pos_ is pointed at it first, so error reports where that token began.
    void tokenize()
    {
        int i = 0;
        const int n = source_.size();
        while (true) {
            while (i < n && source_[i].isSpace())
                ++i;
            Token token;
            token.position = i;
            if (i >= n) {
                tokens_.push_back(token);
                return;
            }
            const QChar c = source_[i];
            // Single-quoted text: a doubled quote inside stands for one quote, so 'O''Brien' gives
            // O'Brien.
            if (c == QLatin1Char('\'')) {
                token.kind = Token::Text;
                ++i;
                while (true) {
                    if (i >= n) {
                        pos_ = int(tokens_.size());
                        tokens_.push_back(token);
                        error(QStringLiteral("a text without its closing quote"));
                    }
                    if (source_[i] == QLatin1Char('\'')) {
                        if (i + 1 < n && source_[i + 1] == QLatin1Char('\'')) {
                            token.text += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    token.text += source_[i++];
                }
            } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
                const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
                // Bracket and double-quote names end at the first closing character, with no
                // escape for it.
                const int end = source_.indexOf(close, i + 1);
                if (end < 0) {
                    pos_ = int(tokens_.size());
                    tokens_.push_back(token);
                    error(QStringLiteral("a field name without its closing bracket"));
                }
                token.kind = Token::Name;
                token.text = source_.mid(i + 1, end - i - 1);
                i = end + 1;
            } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i + 1 < n &&
                                       (source_[i + 1].isDigit() || source_[i + 1] == QLatin1Char('.')))) {
                token.kind = Token::Number;
                token.text += source_[i++];
                while (i < n && (source_[i].isDigit() || source_[i] == QLatin1Char('.') ||
                                 source_[i] == QLatin1Char('e') || source_[i] == QLatin1Char('E')))
                    token.text += source_[i++];
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                token.kind = Token::Name;
                while (i < n && (source_[i].isLetterOrNumber() || source_[i] == QLatin1Char('_')))
                    token.text += source_[i++];
            } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
                token.kind = c == QLatin1Char('(') ? Token::Open : Token::Close;
                token.text = c;
                ++i;
            } else {
                // Two-character operators are tried before their one-character prefixes, so <= is
                // not read as < followed by =.
                static const char* operators[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
                for (const char* op : operators) {
                    const QLatin1String text(op);
                    if (QStringView(source_).mid(i).startsWith(text)) {
                        token.kind = Token::Operator;
                        token.text = text;
                        i += int(text.size());
                        break;
                    }
                }
                if (token.kind != Token::Operator) {
                    token.text = c;
                    pos_ = int(tokens_.size());
                    tokens_.push_back(token);
                    error(QStringLiteral("unexpected \"%1\"").arg(c));
                }
            }
            tokens_.push_back(token);
        }
    }

    // SQL gives AND precedence over OR and NOT over both, as here: chains are
    // written flat and only the expression's own parentheses are kept, so
    // SQLite's parser nests no deeper than the expression does.
    QString expression()
    {
        QString sqlText = term();
        while (isKeyword("OR")) {
            ++pos_;
            sqlText += QStringLiteral(" OR ") + term();
        }
        return sqlText;
    }

    // AND binds tighter than OR because each OR operand is a whole AND chain: A = 1 OR B = 2 AND C
    // = 3 means A = 1 OR (B = 2 AND C = 3), written flat.
    QString term()
    {
        QString sqlText = factor();
        while (isKeyword("AND")) {
            ++pos_;
            sqlText += QStringLiteral(" AND ") + factor();
        }
        return sqlText;
    }

    // NOT applies only to the next factor, so NOT A = 1 AND B = 2 negates just the first
    // comparison.
    QString factor()
    {
        if (isKeyword("NOT")) {
            const Level level(*this);
            ++pos_;
            return QStringLiteral("NOT ") + factor();
        }
        if (current().kind == Token::Open) {
            const Level level(*this);
            ++pos_;
            const QString inner = expression();
            if (current().kind != Token::Close)
                error(QStringLiteral("a missing \")\""));
            ++pos_;
            return QLatin1Char('(') + inner + QLatin1Char(')');
        }
        return comparison();
    }

    QString comparison()
    {
        // Counted first, before the comparison is checked, so even comparisons that go on to fail
        // count towards the bound.
        if (++comparisons_ > kMaxFilterComparisons)
            error(QStringLiteral("more than %1 comparisons").arg(kMaxFilterComparisons));
        if (current().kind != Token::Name)
            error(QStringLiteral("a field name was expected"));
        const int index = findField(fields_, current().text);
        if (index < 0)
            error(QStringLiteral("the field %1 does not exist").arg(current().text));
        const FieldDef& field = fields_[index];
        // The SQL uses the field's name as defined, quoted, not as it was typed in the expression.
        const QString column = sql::quoteIdent(field.name);
        ++pos_;
        if (isKeyword("IS")) {
            ++pos_;
            bool negated = false;
            if (isKeyword("NOT")) {
                negated = true;
                ++pos_;
            }
            if (!isKeyword("NULL"))
                error(QStringLiteral("NULL was expected"));
            ++pos_;
            return QStringLiteral("%1 IS %2NULL").arg(column, negated ? QStringLiteral("NOT ") : QString());
        }
        if (current().kind != Token::Operator)
            error(QStringLiteral("a comparison was expected"));
        QString op = current().text;
        // != is written as <> in the SQL.
        if (op == QLatin1String("!="))
            op = QStringLiteral("<>");
        ++pos_;
        const QVariant value = literal(field);
        // A NULL literal is not bound as a parameter. = NULL becomes IS NULL and <> NULL becomes
        // IS NOT NULL; any ordering such as < NULL becomes the constant 0, which matches no
        // record.
        if (!value.isValid()) {
            if (op == QLatin1String("="))
                return QStringLiteral("%1 IS NULL").arg(column);
            if (op == QLatin1String("<>"))
                return QStringLiteral("%1 IS NOT NULL").arg(column);
            return QStringLiteral("0");
        }
        // For example, Age > 30 on a numeric field adds the stored form of 30 to params_ and
        // yields the quoted column, >, and ?.
        params_ << value;
        return QStringLiteral("%1 %2 ?").arg(column, op);
    }

    QVariant literal(const FieldDef& field)
    {
        const Token token = current();
        QVariant value;
        switch (token.kind) {
        case Token::Text:
            value = token.text;
            break;
        case Token::Number: {
            bool ok = false;
            const double number = token.text.toDouble(&ok);
            if (!ok)
                error(QStringLiteral("\"%1\" is not a number").arg(token.text));
            value = number;
            break;
        }
        case Token::Name:
            if (isKeyword("TRUE"))
                value = true;
            else if (isKeyword("FALSE"))
                value = false;
            else if (isKeyword("NULL"))
                value = QVariant();
            else
                error(QStringLiteral("a value was expected instead of \"%1\"").arg(token.text));
            break;
        default:
            error(QStringLiteral("a value was expected"));
        }
        ++pos_;
        if (!value.isValid())
            return value;
        // String and Memo fields compare against the literal's text form, so 5 against a string
        // field becomes the text "5". Other types go through toStorage, which checks that the
        // value fits the field.
        if (field.type == FieldType::String || field.type == FieldType::Memo)
            return value.toString();
        try {
            return toStorage(field, value, tableName_);
        } catch (const EngineError&) {
            // Steps back to the value token so the reported position is the value's, not that of
            // the token after it.
            --pos_;
            error(QStringLiteral("the value \"%1\" does not suit the field %2").arg(token.text, field.name));
        }
    }

    QString source_;
    const QList<FieldDef>& fields_;
    QString tableName_;
    std::vector<Token> tokens_;
    // Index into tokens_ of the token being parsed. Parsing stops with an error or a return at the
    // final End token rather than stepping past it.
    int pos_ = 0;
    int depth_ = 0;
    // Counts every comparison parsed, across all nesting levels, including those inside NOT and
    // parentheses.
    int comparisons_ = 0;
    QVariantList params_;
};

} // namespace

SqlCondition parseFilter(const QString& expression, const QList<FieldDef>& fields, const QString& tableName)
{
    return Parser(expression, fields, tableName).parse();
}

} // namespace zel
