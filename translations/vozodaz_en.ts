<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <source>Делает интро аудио-CD: отрезок каждой дорожки, склеенные по порядку дорожек и сжатые в один файл MP3.</source>
        <translation>Makes an intro of an audio CD: a segment of every track, joined in track order and compressed to one MP3 file.</translation>
    </message>
    <message>
        <source>Образы дисков (.cue, .toc, .nrg), которые добавляются к списку приводов.</source>
        <translation>Disc images (.cue, .toc, .nrg) to add to the drive list.</translation>
    </message>
    <message>
        <source>%1: не образ диска (.cue, .toc, .nrg)</source>
        <translation>%1: not a disc image (.cue, .toc, .nrg)</translation>
    </message>
    <message>
        <source>%1: путь к образу не может содержать &apos;:&apos;</source>
        <translation>%1: the path of an image cannot contain &apos;:&apos;</translation>
    </message>
    <message>
        <source>Справка: vozodaz --help</source>
        <translation>Try &apos;vozodaz --help&apos;.</translation>
    </message>
</context>
<context>
    <name>IntroJob</name>
    <message>
        <source>Из имени «%1» не получается имя файла: остаётся только %2</source>
        <translation>The name “%1” gives no file name: only %2 is left</translation>
    </message>
    <message>
        <source>Имя файла %1 не годится: %2 (%3 байт, можно не больше %4)</source>
        <translation>The file name %1 cannot be used: %2 (%3 bytes, at most %4 allowed)</translation>
    </message>
    <message>
        <source>%1 не заменяется: это файл читаемого образа диска</source>
        <translation>%1 is not replaced: it is a file of the disc image being read</translation>
    </message>
    <message>
        <source>%1 не заменяется: этот файл записан не этой программой</source>
        <translation>%1 is not replaced: this program did not write it</translation>
    </message>
    <message>
        <source>Интро %1 записано, но лист CUE не сохранён: %2</source>
        <translation>The intro %1 is written, but its cue sheet was not saved: %2</translation>
    </message>
    <message>
        <source>Ожидание</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Захват дорожки </source>
        <translation>Capturing track </translation>
    </message>
    <message>
        <source>Не удалось прочитать оглавление диска</source>
        <translation>Cannot read the table of contents of the disc</translation>
    </message>
    <message>
        <source>Диск извлечён или перестал читаться: захват прерван</source>
        <translation>The disc was removed or can no longer be read: capture stopped</translation>
    </message>
    <message>
        <source>Ошибка чтения дорожки %1 на %2</source>
        <translation>Read error in track %1 at %2</translation>
    </message>
    <message>
        <source>Дорожка %1, %2: не читается, пропущено %3 мс</source>
        <translation>Track %1, %2: unreadable, %3 ms skipped</translation>
    </message>
    <message>
        <source>Дорожка %1 короче смещения (%2 с): пропущена</source>
        <translation>Track %1 is shorter than the offset (%2 s): skipped</translation>
    </message>
    <message>
        <source>Дорожка %1 короче отрезка: взято %2 с из %3</source>
        <translation>Track %1 is shorter than the segment: %2 s of %3 taken</translation>
    </message>
    <message>
        <source>Длина отрезка %1 с: сжимать нечего</source>
        <translation>Segment length %1 s: nothing to compress</translation>
    </message>
    <message>
        <source>На диске нет звуковых дорожек: сжимать нечего</source>
        <translation>The disc has no audio tracks: nothing to compress</translation>
    </message>
    <message>
        <source>Ни одна дорожка не длиннее смещения (%1 с): сжимать нечего</source>
        <translation>No track is longer than the offset (%1 s): nothing to compress</translation>
    </message>
    <message>
        <source>Поиск названий</source>
        <translation>Looking up titles</translation>
    </message>
    <message>
        <source>Названия не искались: привод не сообщает раскладку диска</source>
        <translation>Titles not looked up: the drive does not give the layout of the disc</translation>
    </message>
    <message>
        <source>Названия не искались: у диска нет идентификатора MusicBrainz</source>
        <translation>Titles not looked up: the disc has no MusicBrainz disc ID</translation>
    </message>
    <message>
        <source>Нет ответа от MusicBrainz (%1): названия не получены</source>
        <translation>No answer from MusicBrainz (%1): no titles</translation>
    </message>
    <message>
        <source>MusicBrainz не ответил за %1 с: названия не получены</source>
        <translation>MusicBrainz gave no answer within %1 s: no titles</translation>
    </message>
    <message>
        <source>Диска нет в MusicBrainz: названия не получены</source>
        <translation>MusicBrainz does not know the disc: no titles</translation>
    </message>
    <message>
        <source>MusicBrainz ответил ошибкой HTTP %1: названия не получены</source>
        <translation>MusicBrainz answered with HTTP error %1: no titles</translation>
    </message>
    <message>
        <source>Ответ MusicBrainz не годится (%1): названия не получены</source>
        <translation>The answer of MusicBrainz cannot be used (%1): no titles</translation>
    </message>
    <message>
        <source>Диск есть в %1 релизах MusicBrainz; названия взяты из первого: «%2» (релиз %3)</source>
        <translation>%1 releases on MusicBrainz hold the disc; the titles are those of the first, “%2” (release %3)</translation>
    </message>
    <message>
        <source>Диск есть в %1 релизах MusicBrainz; названия взяты из первого: «%2» (%3, релиз %4)</source>
        <translation>%1 releases on MusicBrainz hold the disc; the titles are those of the first, “%2” by %3 (release %4)</translation>
    </message>
</context>
<context>
    <name>TExtrasForm</name>
    <message>
        <source>Дополнительно</source>
        <translation>More options</translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation>Loudness</translation>
    </message>
    <message>
        <source>Выровнять громкость до</source>
        <translation>Even out loudness to</translation>
    </message>
    <message>
        <source>LUFS</source>
        <translation>LUFS</translation>
    </message>
    <message>
        <source>Плавные стыки, мс</source>
        <translation>Smooth joins, ms</translation>
    </message>
    <message>
        <source>Нарастание</source>
        <translation>Fade in</translation>
    </message>
    <message>
        <source>Затухание</source>
        <translation>Fade out</translation>
    </message>
    <message>
        <source>Начало отрезка</source>
        <translation>Start of the segment</translation>
    </message>
    <message>
        <source>«Авто» ищет самую характерную часть и для этого читает каждую дорожку целиком: с привода это займёт время чтения всего диска.</source>
        <translation>“Auto” looks for the most characteristic part and reads every track in full for it: from a drive this takes as long as reading the whole disc.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Со смещения</source>
        <translation>From the offset</translation>
    </message>
    <message>
        <source>С первого звука после смещения</source>
        <translation>From the first sound after the offset</translation>
    </message>
    <message>
        <source>Авто: самая характерная часть</source>
        <translation>Auto: the most characteristic part</translation>
    </message>
    <message>
        <source>Файл MP3</source>
        <translation>MP3 file</translation>
    </message>
    <message>
        <source>Теги и главы по дорожкам (ID3v2)</source>
        <translation>Tags and a chapter per track (ID3v2)</translation>
    </message>
    <message>
        <source>Файл CUE рядом с MP3</source>
        <translation>CUE file beside the MP3</translation>
    </message>
    <message>
        <source>Имя файла по названию диска</source>
        <translation>File name from the disc's title</translation>
    </message>
    <message>
        <source>Искать названия в интернете</source>
        <translation>Look up titles online</translation>
    </message>
    <message>
        <source>Отправляет идентификатор диска в MusicBrainz и берёт оттуда названия, которых нет в CD-TEXT</source>
        <translation>Sends the disc ID to MusicBrainz and takes the titles the CD-TEXT lacks from there</translation>
    </message>
</context>
<context>
    <name>TMain</name>
    <message>
        <source>Информация о диске</source>
        <translation>Disc information</translation>
    </message>
    <message>
        <source>Статус:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Количество дорожек:</source>
        <translation>Tracks:</translation>
    </message>
    <message>
        <source>Общая длительность:</source>
        <translation>Total length:</translation>
    </message>
    <message>
        <source>Общие установки</source>
        <translation>General settings</translation>
    </message>
    <message>
        <source>Рабочая папка:</source>
        <translation>Work folder:</translation>
    </message>
    <message>
        <source>Имя файла:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Отступы в секундах:</source>
        <translation>Offset in seconds:</translation>
    </message>
    <message>
        <source>Длительность в секундах:</source>
        <translation>Length in seconds:</translation>
    </message>
    <message>
        <source>СТАРТ!</source>
        <translation>START!</translation>
    </message>
    <message>
        <source>Установки компрессора</source>
        <translation>Compressor settings</translation>
    </message>
    <message>
        <source>Переменный битрейт</source>
        <translation>Variable bitrate</translation>
    </message>
    <message>
        <source>CD-привод</source>
        <translation>CD drive</translation>
    </message>
    <message>
        <source>Невозможно инициализировать аудио-систему</source>
        <translation>Cannot initialise the audio system</translation>
    </message>
    <message>
        <source>Не найдено совместимых CD-приводов</source>
        <translation>No compatible CD drive found</translation>
    </message>
    <message>
        <source>Справка недоступна.</source>
        <translation>Help is not available.</translation>
    </message>
    <message>
        <source>Диск в приводе</source>
        <translation>Disc in drive</translation>
    </message>
    <message>
        <source>Дверца открыта</source>
        <translation>Tray open</translation>
    </message>
    <message>
        <source>Анализ</source>
        <translation>Analysing</translation>
    </message>
    <message>
        <source>Укажите папку для сохранения результатов</source>
        <translation>Choose the folder for the results</translation>
    </message>
    <message>
        <source>Диск не готов.</source>
        <translation>The disc is not ready.</translation>
    </message>
    <message>
        <source>Рабочая папка не существует!<byte value="xd"/>Попробовать ее создать?</source>
        <translation>The work folder does not exist!<byte value="xd"/>Try to create it?</translation>
    </message>
    <message>
        <source>Ошибка создания рабочей папки<byte value="xd"/>%1:<byte value="xd"/>%2</source>
        <translation>Error creating the work folder<byte value="xd"/>%1:<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Не выбрана рабочая папка.<byte value="xd"/>Выбрать ее сейчас?</source>
        <translation>No work folder is chosen.<byte value="xd"/>Choose one now?</translation>
    </message>
    <message>
        <source>Дополнительно…</source>
        <translation>More…</translation>
    </message>
    <message>
        <source>Нет доступа к приводу %1.<byte value="xd"/>Чтобы читать диски, добавьте себя в группу cdrom<byte value="xd"/>(sudo adduser $USER cdrom) и войдите в систему заново.</source>
        <translation>No access to the drive %1.<byte value="xd"/>To read discs, add yourself to the cdrom group<byte value="xd"/>(sudo adduser $USER cdrom) and log in again.</translation>
    </message>
    <message>
        <source>Привод недоступен</source>
        <translation>Drive unusable</translation>
    </message>
    <message>
        <source>Привод %1 недоступен:<byte value="xd"/>%2</source>
        <translation>The drive %1 cannot be used:<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Файл настроек %1 не читается: %2.<byte value="xd"/>Настройки в этом окне не будут сохранены.</source>
        <translation>The settings file %1 cannot be read: %2.<byte value="xd"/>The settings in this window will not be saved.</translation>
    </message>
</context>
<context>
    <name>TProcess</name>
    <message>
        <source>Захват данных</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>Компрессия</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TitleLookup</name>
    <message>
        <source>в релизе нет дорожек этого диска</source>
        <translation>the release lists no tracks for this disc</translation>
    </message>
    <message>
        <source>в релизе больше дорожек, чем может быть на диске</source>
        <translation>the release lists more tracks than a disc can hold</translation>
    </message>
    <message>
        <source>ответ слишком велик</source>
        <translation>the answer is too large</translation>
    </message>
    <message>
        <source>ответ — не JSON (вложенность больше %1)</source>
        <translation>the answer is not valid JSON (nested more than %1 deep)</translation>
    </message>
    <message>
        <source>ответ — не JSON (ошибка в байте %1)</source>
        <translation>the answer is not valid JSON (at byte %1)</translation>
    </message>
    <message>
        <source>ответ — не JSON (число вне допустимых пределов)</source>
        <translation>the answer is not valid JSON (a number out of range)</translation>
    </message>
    <message>
        <source>ответ — не объект JSON</source>
        <translation>the answer is not a JSON object</translation>
    </message>
    <message>
        <source>в ответе нет ни одного релиза</source>
        <translation>the answer names no release</translation>
    </message>
    <message>
        <source>ни один релиз в ответе не содержит этот диск</source>
        <translation>no release in the answer holds this disc</translation>
    </message>
    <message>
        <source>в ответе нет ни названия, ни исполнителя</source>
        <translation>the answer holds no title or artist</translation>
    </message>
    <message>
        <source>в сетевой библиотеке нет функции %1</source>
        <translation>the network library lacks %1</translation>
    </message>
    <message>
        <source>сетевая библиотека недоступна: %1</source>
        <translation>the network library cannot be used: %1</translation>
    </message>
    <message>
        <source>сетевая библиотека не запустилась</source>
        <translation>the network library could not start</translation>
    </message>
    <message>
        <source>нет ответа за %1 с</source>
        <translation>no answer within %1 s</translation>
    </message>
    <message>
        <source>отменено</source>
        <translation>cancelled</translation>
    </message>
</context>
</TS>
