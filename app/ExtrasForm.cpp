#include "app/ExtrasForm.h"

#include "job/IntroChoices.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"

#include "ui_ExtrasForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// The start modes in the order of the list.
const audio::TStartMode StartModes[] = {audio::TStartMode::Offset, audio::TStartMode::Sound,
                                        audio::TStartMode::Auto, audio::TStartMode::Chorus};
const char* const StartModeTexts[] = {
    QT_TRANSLATE_NOOP("TExtrasForm", "Со смещения"),
    QT_TRANSLATE_NOOP("TExtrasForm", "С первого звука после смещения"),
    QT_TRANSLATE_NOOP("TExtrasForm", "Авто: самая характерная часть"),
    QT_TRANSLATE_NOOP("TExtrasForm", "Припев")};
// The cover's sources in the order of the list.
const TCoverSource CoverSources[] = {TCoverSource::None, TCoverSource::Internet,
                                     TCoverSource::File};
const char* const CoverSourceTexts[] = {
    QT_TRANSLATE_NOOP("TExtrasForm", "Без обложки"),
    QT_TRANSLATE_NOOP("TExtrasForm", "Из интернета (нужен поиск названий)"),
    QT_TRANSLATE_NOOP("TExtrasForm", "Из файла JPEG или PNG")};
// The formats' entries, in the order of IntroFormats.
const char* const FormatTexts[] = {"MP3 (.mp3)", "Opus (.opus)", "AAC (.m4a)",
                                   QT_TRANSLATE_NOOP("TExtrasForm", "FLAC без потерь (.flac)"),
                                   "Vorbis (.ogg)"};
static_assert(std::size(FormatTexts) == IntroFormats.size());
// The video's shapes, in the order of VideoShapes.
const char* const VideoTexts[] = {QT_TRANSLATE_NOOP("TExtrasForm", "нет"),
                                  QT_TRANSLATE_NOOP("TExtrasForm", "широкое"),
                                  QT_TRANSLATE_NOOP("TExtrasForm", "квадратное"),
                                  QT_TRANSLATE_NOOP("TExtrasForm", "вертикальное")};
static_assert(std::size(VideoTexts) == VideoShapes.size());
// The video's sizes, shown as the entries' tooltips.
QString VideoSizeText(TVideoShape shape) {
    const TVideoSize size = VideoSizeOf(shape);
    return QString("%1×%2").arg(size.width).arg(size.height);
}
} // namespace

TExtrasForm::TExtrasForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TExtrasForm>()) {
    ui_->setupUi(this);
    Normalize = ui_->Normalize;
    LoudnessTarget = ui_->LoudnessTarget;
    LoudnessPreset = ui_->LoudnessPreset;
    FadeIn = ui_->FadeIn;
    FadeOut = ui_->FadeOut;
    Crossfade = ui_->Crossfade;
    Total = ui_->Total;
    StartMode = ui_->StartMode;
    AutoNote = ui_->AutoNote;
    Format = ui_->Format;
    Tags = ui_->Tags;
    CueSheet = ui_->CueSheet;
    NameFromDisc = ui_->NameFromDisc;
    LookUpTitles = ui_->LookUpTitles;
    CoverSource = ui_->CoverSource;
    CoverFile = ui_->CoverFile;
    CoverBrowse = ui_->CoverBrowse;
    Video = ui_->Video;
    Previews = ui_->Previews;
    Page = ui_->Page;
    Series = ui_->Series;
    OkButton = ui_->OkButton;
    CancelButton = ui_->CancelButton;

    setFont(TForm::FormFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    for (const char* text : StartModeTexts)
        StartMode->addItem(tr(text));
    for (const char* text : CoverSourceTexts)
        CoverSource->addItem(tr(text));
    CoverSource->setItemData(1, tr("Обложка релиза из Cover Art Archive; её ищет поиск названий"),
                             Qt::ToolTipRole);
    for (const char* text : FormatTexts)
        Format->addItem(tr(text));
    LoudnessPreset->addItem(tr("Своя громкость"));
    for (const TLoudnessPreset& preset : LoudnessPresets)
        LoudnessPreset->addItem(QString("%1 (%2 LUFS)")
                                    .arg(QCoreApplication::translate("IntroChoices", preset.title))
                                    .arg(static_cast<int>(preset.lufs)));
    for (size_t i = 0; i < VideoShapes.size(); ++i) {
        Video->addItem(tr(VideoTexts[i]));
        if (VideoShapes[i] != TVideoShape::None)
            Video->setItemData(static_cast<int>(i), VideoSizeText(VideoShapes[i]), Qt::ToolTipRole);
    }
    Total->setMaximum(IntroLimits::MaxTotalSeconds);
    OkButton->setDefault(true);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Normalize, &QCheckBox::toggled, this, [this] { NormalizeClick(); });
    connect(LoudnessTarget, &QSpinBox::valueChanged, this, [this] { LoudnessTargetChange(); });
    connect(LoudnessPreset, &QComboBox::activated, this, [this] { LoudnessPresetChange(); });
    connect(CoverSource, &QComboBox::currentIndexChanged, this, [this] { CoverSourceChange(); });
    connect(CoverBrowse, &QPushButton::clicked, this, [this] { CoverBrowseClick(); });
    SetExtras(TExtras{});
}

TExtrasForm::~TExtrasForm() = default;

void TExtrasForm::NormalizeClick() {
    LoudnessTarget->setEnabled(Normalize->isChecked());
    LoudnessPreset->setEnabled(Normalize->isChecked());
}

void TExtrasForm::LoudnessTargetChange() {
    int index = 0;
    for (size_t i = 0; i < LoudnessPresets.size(); ++i)
        if (LoudnessTarget->value() == static_cast<int>(LoudnessPresets[i].lufs))
            index = static_cast<int>(i) + 1;
    LoudnessPreset->setCurrentIndex(index);
}

void TExtrasForm::LoudnessPresetChange() {
    const int index = LoudnessPreset->currentIndex();
    if (index > 0)
        LoudnessTarget->setValue(
            static_cast<int>(LoudnessPresets[static_cast<size_t>(index) - 1].lufs));
}

void TExtrasForm::CoverSourceChange() {
    const bool file = CoverSource->currentIndex() == 2;
    CoverFile->setEnabled(file);
    CoverBrowse->setEnabled(file);
}

void TExtrasForm::CoverBrowseClick() {
    std::string file = FromQString(CoverFile->text());
    if (SelectFile(FromQString(tr("Обложка")),
                   FromQString(tr("Изображения JPEG и PNG (*.jpg *.jpeg *.png)")), file))
        CoverFile->setText(ToQString(file));
}

void TExtrasForm::SetExtras(const TExtras& extras) {
    Normalize->setChecked(extras.effects.normalize);
    LoudnessTarget->setValue(static_cast<int>(std::lround(extras.effects.loudnessTarget)));
    FadeIn->setValue(extras.effects.fadeInMs);
    FadeOut->setValue(extras.effects.fadeOutMs);
    Crossfade->setValue(extras.crossfadeMs);
    Total->setValue(extras.totalSeconds);
    for (int i = 0; i < static_cast<int>(std::size(StartModes)); ++i)
        if (StartModes[i] == extras.startMode)
            StartMode->setCurrentIndex(i);
    for (size_t i = 0; i < IntroFormats.size(); ++i)
        if (IntroFormats[i] == extras.format)
            Format->setCurrentIndex(static_cast<int>(i));
    Tags->setChecked(extras.tags);
    CueSheet->setChecked(extras.cueSheet);
    NameFromDisc->setChecked(extras.nameFromDisc);
    LookUpTitles->setChecked(extras.lookUpTitles);
    for (int i = 0; i < static_cast<int>(std::size(CoverSources)); ++i)
        if (CoverSources[i] == extras.cover)
            CoverSource->setCurrentIndex(i);
    CoverFile->setText(ToQString(extras.coverFile));
    for (size_t i = 0; i < VideoShapes.size(); ++i)
        if (VideoShapes[i] == extras.video)
            Video->setCurrentIndex(static_cast<int>(i));
    Previews->setChecked(extras.previews);
    Page->setChecked(extras.page);
    Series->setChecked(extras.series);
    LoudnessTargetChange();
    NormalizeClick();
    CoverSourceChange();
}

TExtras TExtrasForm::Extras() const {
    TExtras extras;
    extras.effects.normalize = Normalize->isChecked();
    extras.effects.loudnessTarget = LoudnessTarget->value();
    extras.effects.fadeInMs = FadeIn->value();
    extras.effects.fadeOutMs = FadeOut->value();
    extras.crossfadeMs = Crossfade->value();
    extras.totalSeconds = Total->value();
    extras.startMode = StartModes[std::max(StartMode->currentIndex(), 0)];
    extras.format = IntroFormats[static_cast<size_t>(std::max(Format->currentIndex(), 0))];
    extras.tags = Tags->isChecked();
    extras.cueSheet = CueSheet->isChecked();
    extras.nameFromDisc = NameFromDisc->isChecked();
    extras.lookUpTitles = LookUpTitles->isChecked();
    extras.cover = CoverSources[std::max(CoverSource->currentIndex(), 0)];
    extras.coverFile = FromQString(CoverFile->text());
    extras.video = VideoShapes[static_cast<size_t>(std::max(Video->currentIndex(), 0))];
    extras.previews = Previews->isChecked();
    extras.page = Page->isChecked();
    extras.series = Series->isChecked();
    return extras;
}
