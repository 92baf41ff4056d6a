<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>vozodaz-cli</name>
    <message>
        <source>the image path &apos;%1&apos; must not contain &apos;:&apos;</source>
        <translation>путь к образу «%1» не может содержать «:»</translation>
    </message>
    <message>
        <source>the audio system cannot be started</source>
        <translation>не удаётся запустить аудио-систему</translation>
    </message>
    <message>
        <source>no CD drive found (give a disc image with --image)</source>
        <translation>не найдено ни одного CD-привода (образ диска можно указать в --image)</translation>
    </message>
    <message>
        <source>there is no drive %1 (%2 found; see --list-drives)</source>
        <translation>нет привода %1 (найдено: %2; см. --list-drives)</translation>
    </message>
    <message>
        <source>no disc is ready in drive %1 (%2)</source>
        <translation>в приводе %1 (%2) нет готового диска</translation>
    </message>
    <message>
        <source>the tray of drive %1 did not open</source>
        <translation>лоток привода %1 не открылся</translation>
    </message>
    <message>
        <source>cannot create the folder %1: %2</source>
        <translation>не удаётся создать папку %1: %2</translation>
    </message>
    <message>
        <source>cancelled; nothing was written, %1 is as it was</source>
        <translation>отменено; ничего не записано, %1 остался как был</translation>
    </message>
    <message>
        <source>cancelled; nothing was written</source>
        <translation>отменено; ничего не записано</translation>
    </message>
    <message>
        <source>no CD drive or disc image found</source>
        <translation>не найдено ни одного CD-привода или образа диска</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>предупреждение: %1</translation>
    </message>
    <message>
        <source>the cancel came too late: %1 was already written</source>
        <translation>отмена пришла слишком поздно: %1 уже записан</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>отменено</translation>
    </message>
    <message>
        <source>cancelled; %1 was made, but the tray was not opened</source>
        <translation>отменено; %1 создан, но лоток не открыт</translation>
    </message>
    <message>
        <source>the job ended with status %1</source>
        <translation>задание завершилось с кодом %1</translation>
    </message>
    <message>
        <source>cannot read the folder %1: %2</source>
        <translation>не удалось прочитать папку %1: %2</translation>
    </message>
    <message>
        <source>cannot read the list %1: %2</source>
        <translation>не удалось прочитать список %1: %2</translation>
    </message>
    <message>
        <source>%1 is not replaced: it is not a summary of a batch</source>
        <translation>%1 не заменяется: это не итог серии</translation>
    </message>
    <message>
        <source>skipped %1: made before</source>
        <translation>пропущено %1: уже сделано</translation>
    </message>
    <message>
        <source>failed %1: %2</source>
        <translation>не сделано %1: %2</translation>
    </message>
    <message>
        <source>made %1 (%2 s)</source>
        <translation>сделано %1 (%2 с)</translation>
    </message>
    <message>
        <source>batch of %1 discs: %2 made, %3 skipped, %4 failed (%5)</source>
        <translation>серия из %1 дисков: сделано %2, пропущено %3, не сделано %4 (%5)</translation>
    </message>
    <message>
        <source>waiting for a disc (Ctrl-C ends the series)</source>
        <translation>жду диск (Ctrl-C завершает серию)</translation>
    </message>
    <message>
        <source>the disc &quot;%1&quot; failed: %2</source>
        <translation>диск «%1» не сделан: %2</translation>
    </message>
    <message>
        <source>the tray did not open: take the disc out</source>
        <translation>лоток не открылся: выньте диск</translation>
    </message>
    <message>
        <source>waiting for the next disc</source>
        <translation>жду следующий диск</translation>
    </message>
    <message>
        <source>series ended: %1 made, %2 failed</source>
        <translation>серия завершена: сделано %1, не сделано %2</translation>
    </message>
</context>
</TS>
