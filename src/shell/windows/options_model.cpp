// The options model: one table ties each option to its line of the settings file, the control
// that shows it, the words the file stores for it and the field of the conversion it fills.
// Start-up, "Sauver" and the conversions all go through it: a new option is one row here,
// beside its control and, for the conversion, its field of ConversionOptions.
#include "shell/forms/options_dialog.h"

#include "convert/core/rendering_text.h"
#include "shell/core/settings_file.h"
#include "shell/forms/main_window.h"
#include "shell/windows/advanced_options.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sonbrook {

namespace {

// One row of the table.
struct Option {
    SettingsLine line;
    QString designed; // the designed state's word; a number out of its control's range takes it
    std::function<QString()> word;
    // Puts a stored word into the control; false ends the reading (a number that is none).
    // Empty for a line start-up applies itself.
    std::function<bool(const QString&)> show;
    // Empties a choice before the file's words apply: checking again then runs the handlers.
    std::function<void()> clear;
    // Fills the conversion's field; false: no conversion with this word (no format chosen).
    std::function<bool(ConversionOptions&, const QString&)> convert;
};

// The format a word of lines 4 and 17 names; false for any other word.
bool formatOfWord(ConversionOptions& options, const QString& word)
{
    for (const OutputFormat format :
         {OutputFormat::Wav, OutputFormat::Mp3, OutputFormat::Ogg, OutputFormat::Flac, OutputFormat::Opus})
        if (word == QLatin1String(extensionOf(format) + 1)) {
            options.format = format;
            return true;
        }
    return false;
}

// Runs `after` once the word is shown.
Option thenDo(Option option, std::function<void(const QString&)> after)
{
    option.show = [show = std::move(option.show), after = std::move(after)](const QString& word) {
        if (!show(word))
            return false;
        after(word);
        return true;
    };
    return option;
}

Option withField(Option option, std::function<bool(ConversionOptions&, const QString&)> convert)
{
    option.convert = std::move(convert);
    return option;
}

// Clears a radio button without running a handler; its group would refuse otherwise.
void uncheckItem(QRadioButton* button)
{
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// Menu items have no group to refuse.
void uncheckItem(QAction* action)
{
    action->setChecked(false);
}

// One word per item; the file stores the checked one's word, empty when none is checked. Two
// items may share a word: reading it checks the first.
template <typename Item>
using Words = std::vector<std::pair<QString, Item*>>;

template <typename Item>
Option choiceOption(SettingsLine line, const QString& designed, Words<Item> items)
{
    Option option{line, designed, {}, {}, {}, {}};
    option.word = [items] {
        for (const auto& [word, item] : items)
            if (item->isChecked())
                return word;
        return QString();
    };
    option.show = [items](const QString& word) {
        for (const auto& [match, item] : items)
            if (word == match) {
                item->setChecked(true);
                break;
            }
        return true;
    };
    option.clear = [items] {
        for (const auto& entry : items)
            uncheckItem(entry.second);
    };
    return option;
}

// A number within [least, most]; a value outside takes the designed one.
Option numberOption(SettingsLine line, int designed, int least, int most, std::function<int()> get,
                    std::function<void(int)> set)
{
    Option option{line, QString::number(designed), {}, {}, {}, {}};
    option.word = [get] { return QString::number(get()); };
    option.show = [=](const QString& word) {
        const std::optional<int> value = settingsNumber(word);
        if (!value)
            return false;
        set(*value >= least && *value <= most ? *value : designed);
        return true;
    };
    return option;
}

// A slider or a spin box.
template <typename Control>
Option rangeOption(SettingsLine line, int designed, Control* control)
{
    return numberOption(
        line, designed, control->minimum(), control->maximum(), [control] { return control->value(); },
        [control](int value) { control->setValue(value); });
}

Option listOption(SettingsLine line, int designed, QComboBox* control)
{
    return numberOption(
        line, designed, 0, control->count() - 1, [control] { return control->currentIndex(); },
        [control](int index) { control->setCurrentIndex(index); });
}

Option textOption(SettingsLine line, const char* designed, QLineEdit* control)
{
    return {line,
            QString::fromUtf8(designed),
            [control] { return control->text(); },
            [control](const QString& word) {
                control->setText(word);
                return true;
            },
            {},
            {}};
}

// Two words; only the first checks the box when read, anything else leaves it as it is.
Option checkOption(SettingsLine line, QCheckBox* control, const char* on, const char* off)
{
    return {line,
            QString::fromLatin1(off),
            [=] { return QString::fromLatin1(control->isChecked() ? on : off); },
            [=](const QString& word) {
                if (word == QLatin1String(on))
                    control->setChecked(true);
                return true;
            },
            {},
            {}};
}

// The advanced options' line.
Option renderingOption(AdvancedOptions* advanced)
{
    return {RenderingLine,
            QString(),
            [advanced] { return QString::fromStdString(renderingText(advanced->rendering())); },
            [advanced](const QString& word) {
                advanced->setRendering(renderingFromText(word.toStdString()));
                return true;
            },
            {},
            [](ConversionOptions& o, const QString& word) {
                o.rendering = renderingFromText(word.toStdString());
                return true;
            }};
}

// The loudness "Normaliser" brings conversions to, in place of the peak: a target of the list,
// anything else reads as the peak.
Option loudnessOption(TForm2& d)
{
    return {LoudnessLine,
            QString(),
            [&d] {
                const std::optional<int> lufs = d.loudnessTarget();
                return lufs ? QString::number(*lufs) : QString();
            },
            [&d](const QString& word) {
                d.setLoudnessTarget(settingsNumber(word));
                return true;
            },
            {},
            [&d](ConversionOptions& o, const QString& word) {
                if (d.CheckBox2->isChecked() && !word.isEmpty()) {
                    o.loudness = word.toInt();
                    o.normalize = false;
                }
                return true;
            }};
}

// In the order start-up applies them: lines 1 to 4, 17, 5 to 7, 9, 11 to 14, 10, then 15, 16 and
// 18 to 20. The SoundFont (line 8) is stored from its field; start-up loads it, or a default
// font, itself.
std::vector<Option> optionTable(const Forms& forms)
{
    TForm1& w = *forms.Form1;
    TForm2& d = *forms.Form2;
    const Words<QRadioButton> rates{{"1", d.RadioButton4}, {"2", d.RadioButton5}, {"3", d.RadioButton6}};
    return {
        thenDo(choiceOption<QAction>(
                   LanguageLine, languageCode(Language::French),
                   {{languageCode(Language::French), w.Franais1}, {languageCode(Language::English), w.English1}}),
               [&w](const QString& word) {
                   if (const std::optional<Language> language = languageOfCode(word))
                       *language == Language::French ? w.lang2fr() : w.lang2en();
               }),
        // The label shows the output volume, which setting the master volume overwrote.
        thenDo(rangeOption(MasterVolumeLine, 8500, w.RxSlider1),
               [&w](const QString&) { w.Label2->setText(QString::number(w.RxSlider3->value())); }),
        withField(
            choiceOption<QRadioButton>(ChannelsLine, "stereo", {{"mono", d.RadioButton3}, {"stereo", d.RadioButton7}}),
            [](ConversionOptions& o, const QString& word) {
                o.stereo = word != QLatin1String("mono"); // also when neither is checked
                return true;
            }),
        // FLAC is stored as WAV and Opus as Ogg on line 4, which older readers know, and named on
        // a line of its own, read at once after it: line 6 then checks the stored rate.
        withField(
            choiceOption<QRadioButton>(
                FormatLine, "wav", {{"wav", d.Wav}, {"mp3", d.Mp3}, {"ogg", d.ogg}, {"wav", d.Flac}, {"ogg", d.Opus}}),
            [](ConversionOptions& o, const QString& word) { return formatOfWord(o, word); }),
        withField(choiceOption<QRadioButton>(ExtraFormatLine, "", {{"flac", d.Flac}, {"opus", d.Opus}}),
                  [](ConversionOptions& o, const QString& word) { return word.isEmpty() || formatOfWord(o, word); }),
        withField(listOption(Mp3BitrateLine, 11, d.ComboBox1),
                  [](ConversionOptions& o, const QString& word) {
                      o.mp3BitRate = mp3BitRateAt(word.toInt());
                      return true;
                  }),
        // The rate is the caption of the checked button, which the format relabels.
        withField(choiceOption<QRadioButton>(RateLine, "3", rates),
                  [rates](ConversionOptions& o, const QString& word) {
                      std::vector<std::string> captions;
                      for (const auto& [match, button] : rates)
                          if (word == match)
                              captions.push_back(button->text().toStdString());
                      o.rate = rateFromCheckedCaptions(captions);
                      return true;
                  }),
        textOption(OutputFolderLine, "", d.Edit1),
        textOption(NormaliseTargetLine, "99", d.Edit3),
        withField(listOption(OggNominalLine, 0, d.ComboBox5),
                  [](ConversionOptions& o, const QString& word) {
                      o.oggNominal = vorbisBitRateAt(word.toInt());
                      return true;
                  }),
        withField(listOption(OggMaximumLine, 0, d.ComboBox4),
                  [](ConversionOptions& o, const QString& word) {
                      o.oggMaximum = vorbisBitRateAt(word.toInt());
                      return true;
                  }),
        withField(listOption(OggMinimumLine, 0, d.ComboBox6),
                  [](ConversionOptions& o, const QString& word) {
                      o.oggMinimum = vorbisBitRateAt(word.toInt());
                      return true;
                  }),
        withField(rangeOption(OggCompressionLine, 20, d.JvTrackBar1),
                  [](ConversionOptions& o, const QString& word) {
                      o.oggCompression = word.toInt();
                      return true;
                  }),
        withField(checkOption(NormaliseLine, d.CheckBox2, "norme", "nonorme"),
                  [](ConversionOptions& o, const QString& word) {
                      o.normalize = word == QLatin1String("norme");
                      return true;
                  }),
        withField(rangeOption(VolumeLine, 100, w.RxSlider3),
                  [](ConversionOptions& o, const QString& word) {
                      o.volume = word.toInt();
                      return true;
                  }),
        renderingOption(d.Advanced),
        withField(rangeOption(FlacLevelLine, ConversionOptions().flacCompression, d.SpinEdit1),
                  [](ConversionOptions& o, const QString& word) {
                      o.flacCompression = word.toInt();
                      return true;
                  }),
        withField(rangeOption(OpusBitrateLine, ConversionOptions().opusBitRate, d.SpinEdit2),
                  [](ConversionOptions& o, const QString& word) {
                      o.opusBitRate = word.toInt();
                      return true;
                  }),
        loudnessOption(d),
        {SoundFontLine, QString(), [&d] { return d.Edit2->text(); }, {}, {}, {}},
    };
}

// Optional lines at their designed value are left out at the end of the file.
QStringList withoutDesignedEnd(QStringList lines, const std::vector<Option>& table)
{
    QStringList designed(SettingsLineCount);
    for (const Option& option : table)
        designed[option.line] = option.designed;
    while (lines.size() > RequiredSettingsLines && lines.last() == designed[lines.size() - 1])
        lines.removeLast();
    return lines;
}

} // namespace

QStringList TForm2::settingsLines() const
{
    const std::vector<Option> table = optionTable(forms);
    QStringList lines(SettingsLineCount);
    for (const Option& option : table)
        lines[option.line] = option.word();
    return withoutDesignedEnd(lines, table);
}

QStringList TForm2::designedSettingsLines() const
{
    const std::vector<Option> table = optionTable(forms);
    QStringList lines(SettingsLineCount);
    for (const Option& option : table)
        lines[option.line] = option.designed;
    return withoutDesignedEnd(lines, table);
}

void TForm2::applySettingsLines(const QStringList& lines)
{
    const std::vector<Option> table = optionTable(forms);
    for (const Option& option : table)
        if (option.clear)
            option.clear();
    for (const Option& option : table) {
        const QString word = option.line < lines.size() ? lines[option.line] : QString();
        if (option.show && !option.show(word))
            break;
    }
}

std::optional<ConversionOptions> TForm2::conversionOptions() const
{
    ConversionOptions options;
    for (const Option& option : optionTable(forms))
        if (option.convert && !option.convert(options, option.word()))
            return std::nullopt;
    options.soundFont = QFile::encodeName(fontInUse).toStdString(); // named in the outputs' tags
    return options;
}

BASS_MIDI_RENDER TForm2::rendering() const
{
    return Advanced->rendering();
}

// A leading "~" is the home folder, as users type it in a shell.
QString TForm2::outputFolder() const
{
    const QString text = Edit1->text();
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        return QDir::homePath() + text.mid(1);
    return text;
}

} // namespace sonbrook
