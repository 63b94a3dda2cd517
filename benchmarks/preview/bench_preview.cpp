// Refreshing the step preview after a property change: the box of a step with ten text items,
// custom buttons, icons and a progress bar is rebuilt and painted, as the editor does on every edit.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/benchmarks/preview/bench_preview
#include "app/Startup.h"
#include "editor/PreviewOverlayWidget.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepTextItem.h"

#include <QApplication>
#include <QColor>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kTextItems = 10;

void silentDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

std::unique_ptr<StepAction> stepWithTexts(const QString &widget)
{
    auto step = std::make_unique<StepAction>();
    step->setWidget(widget);
    step->box()->setWidth(QStringLiteral("320 px"));
    step->box()->setProgressBarEnabled(true);
    step->box()->setProgressBarSteps(8);
    step->box()->setProgressBarCurrentStep(3);
    step->flow()->setBackActive(true);
    step->flow()->setCloseActive(true);
    for (int order = 1; order <= kTextItems; ++order) {
        auto *item = new StepTextItem;
        item->setText(QStringLiteral("Paragraph %1 of the step, long enough to wrap onto a second line "
                                     "inside the box.")
                          .arg(order),
                      false);
        item->setFont(QStringLiteral("Montserrat"));
        item->setProperty("text.item.font.size", 10);
        item->setFontColor(QColor(0x27, 0x27, 0x27));
        item->setOrder(order);
        step->textItems().append(item);
    }
    step->addCustomButton(QStringLiteral("Back"), QStringLiteral("previous"));
    step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
    return step;
}

// Arg 0: a tooltip, whose box the preview paints itself; arg 1: a floating text box, whose fill colour
// sits in the frame's style sheet, so the change restyles every label in it.
void repaintAfterPropertyChange(benchmark::State &state)
{
    auto step = stepWithTexts(state.range(0) ? QStringLiteral("text") : QStringLiteral("tooltip"));
    QWidget page;
    page.resize(900, 900);
    auto *preview = new PreviewOverlayWidget(&page);
    preview->setStep(step.get());
    page.show();
    preview->updateDesign();
    QCoreApplication::processEvents();

    bool flip = false;
    for (auto _ : state) {
        // What a colour edit on the Box page does: the key changes, the preview is rebuilt and shown.
        flip = !flip;
        step->box()->setFillColor(flip ? QColor(0xFF, 0xF8, 0xE1) : QColor(Qt::white));
        preview->updateDesign();
        page.repaint();
        // The replaced labels go at the next turn of the event loop, as in the editor.
        QCoreApplication::processEvents();
    }
    state.counters["height"] = preview->height();
}

} // namespace

BENCHMARK(repaintAfterPropertyChange)->Arg(0)->Arg(1)->ArgName("floating")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qInstallMessageHandler(silentDebug);
    registerEmbeddedFonts();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
