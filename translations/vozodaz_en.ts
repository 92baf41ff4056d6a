<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>CdCalls</name>
    <message>
        <source>готов</source>
        <translation>ready</translation>
    </message>
    <message>
        <source>лоток открыт</source>
        <translation>tray open</translation>
    </message>
    <message>
        <source>нет диска</source>
        <translation>no disc</translation>
    </message>
    <message>
        <source>не готов</source>
        <translation>not ready</translation>
    </message>
    <message>
        <source>не аудио</source>
        <translation>not audio</translation>
    </message>
    <message>
        <source>нет доступа</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>нет устройства</source>
        <translation>no device</translation>
    </message>
    <message>
        <source>непригоден</source>
        <translation>unusable</translation>
    </message>
</context>
<context>
    <name>CdDrive</name>
    <message>
        <source>лоток открыт</source>
        <translation>the tray is open</translation>
    </message>
    <message>
        <source>в приводе нет диска</source>
        <translation>no disc in the drive</translation>
    </message>
</context>
<context>
    <name>CdLayer</name>
    <message>
        <source>такого привода нет</source>
        <translation>there is no such drive</translation>
    </message>
    <message>
        <source>в приводе нет диска</source>
        <translation>no disc in the drive</translation>
    </message>
</context>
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
    <name>Cover</name>
    <message>
        <source>Обложка %1 не годится: %2</source>
        <translation>The cover %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>это не файл</source>
        <translation>it is not a file</translation>
    </message>
    <message>
        <source>это не JPEG и не PNG</source>
        <translation>it is neither a JPEG nor a PNG</translation>
    </message>
    <message>
        <source>Обложку некуда вставить: %1 — не MP3, Ogg, FLAC или MP4</source>
        <translation>No place for the cover: %1 is not an MP3, Ogg, FLAC or MP4 file</translation>
    </message>
    <message>
        <source>Не удалось записать обложку в %1</source>
        <translation>Unable to write the cover to %1</translation>
    </message>
    <message>
        <source>Обложка не помещается в %1: в файл FLAC помещается картинка не больше %2 байт, а в этой %3</source>
        <translation>The cover does not fit %1: a FLAC file holds a picture of at most %2 bytes, and this one has %3</translation>
    </message>
    <message>
        <source>файл больше %1 байт</source>
        <translation>the file is larger than %1 bytes</translation>
    </message>
</context>
<context>
    <name>DiscPlan</name>
    <message>
        <source>План дорожек не сохранён в %1: %2</source>
        <translation>The track plan was not saved in %1: %2</translation>
    </message>
    <message>
        <source>План дорожек не сохранён: не задана папка данных ($HOME)</source>
        <translation>The track plan was not saved: no data folder ($HOME) is set</translation>
    </message>
</context>
<context>
    <name>DiscSheet</name>
    <message>
        <source>лист длиннее 1 МиБ: это не лист образа диска</source>
        <translation>the sheet is larger than 1 MiB: not the sheet of a disc image</translation>
    </message>
    <message>
        <source>лист не текст: в нём нулевой байт</source>
        <translation>the sheet is not text: it holds a zero byte</translation>
    </message>
    <message>
        <source>лист должен называть ровно один файл BIN</source>
        <translation>a cue sheet must name exactly one BIN file</translation>
    </message>
    <message>
        <source>в листе нет ни одной дорожки</source>
        <translation>the sheet names no track</translation>
    </message>
    <message>
        <source>строка %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>ожидается FILE &quot;имя&quot; BINARY</source>
        <translation>FILE &quot;name&quot; BINARY expected</translation>
    </message>
    <message>
        <source>файл листа не сырой звук CD (BINARY или MOTOROLA)</source>
        <translation>the cue sheet&apos;s file is not raw CD audio (BINARY or MOTOROLA)</translation>
    </message>
    <message>
        <source>%1 перед первой дорожкой</source>
        <translation>%1 before the first track</translation>
    </message>
    <message>
        <source>%1 — не время мм:сс:кк</source>
        <translation>%1 is not a time mm:ss:ff</translation>
    </message>
    <message>
        <source>неизвестное слово %1</source>
        <translation>unknown word %1</translation>
    </message>
    <message>
        <source>TRACK перед FILE</source>
        <translation>TRACK before FILE</translation>
    </message>
    <message>
        <source>ожидается TRACK номер режим</source>
        <translation>TRACK number mode expected</translation>
    </message>
    <message>
        <source>%1 — не номер дорожки от 1 до 99</source>
        <translation>%1 is not a track number from 1 to 99</translation>
    </message>
    <message>
        <source>дорожка %1 названа второй раз</source>
        <translation>track %1 is named a second time</translation>
    </message>
    <message>
        <source>за дорожкой %1 идёт дорожка %2: номера должны идти по порядку</source>
        <translation>track %2 follows track %1: tracks must be numbered in order</translation>
    </message>
    <message>
        <source>дорожка %1 в режиме %2: читаются только AUDIO и дорожки данных с секторами по 2352 байта</source>
        <translation>track %1 has the mode %2: only AUDIO and data tracks of raw 2352-byte sectors are read</translation>
    </message>
    <message>
        <source>INDEX перед первой дорожкой</source>
        <translation>INDEX before the first track</translation>
    </message>
    <message>
        <source>ожидается INDEX номер мм:сс:кк</source>
        <translation>INDEX number mm:ss:ff expected</translation>
    </message>
    <message>
        <source>%1 — не номер индекса от 0 до 99</source>
        <translation>%1 is not an index number from 0 to 99</translation>
    </message>
    <message>
        <source>индексы дорожки %1 не по порядку</source>
        <translation>the indexes of track %1 are out of order</translation>
    </message>
    <message>
        <source>у дорожки %1 нет INDEX 01</source>
        <translation>track %1 has no INDEX 01</translation>
    </message>
    <message>
        <source>TOC не называет файла данных</source>
        <translation>the TOC names no data file</translation>
    </message>
    <message>
        <source>кавычки не закрыты</source>
        <translation>a quote is not closed</translation>
    </message>
    <message>
        <source>ожидается CATALOG &quot;номер&quot;</source>
        <translation>CATALOG &quot;number&quot; expected</translation>
    </message>
    <message>
        <source>после CD_TEXT ожидается {</source>
        <translation>{ expected after CD_TEXT</translation>
    </message>
    <message>
        <source>блок CD_TEXT не закрыт</source>
        <translation>a CD_TEXT block is not closed</translation>
    </message>
    <message>
        <source>ожидается LANGUAGE номер {</source>
        <translation>LANGUAGE number { expected</translation>
    </message>
    <message>
        <source>блок LANGUAGE не закрыт</source>
        <translation>a LANGUAGE block is not closed</translation>
    </message>
    <message>
        <source>после %1 ожидается текст</source>
        <translation>a text expected after %1</translation>
    </message>
    <message>
        <source>неизвестное слово %1 в блоке CD_TEXT</source>
        <translation>unknown word %1 in a CD_TEXT block</translation>
    </message>
    <message>
        <source>ожидается {</source>
        <translation>{ expected</translation>
    </message>
    <message>
        <source>блок { } не закрыт</source>
        <translation>a { } block is not closed</translation>
    </message>
    <message>
        <source>ожидается время мм:сс:кк</source>
        <translation>a time mm:ss:ff expected</translation>
    </message>
    <message>
        <source>%1 — не время мм:сс:кк (или целое число секторов в сэмплах)</source>
        <translation>%1 is not a time mm:ss:ff (or whole sectors counted in samples)</translation>
    </message>
    <message>
        <source>%1 — не смещение в целых секторах по 2352 байта</source>
        <translation>%1 is not an offset of whole 2352-byte sectors</translation>
    </message>
    <message>
        <source>больше 99 дорожек</source>
        <translation>more than 99 tracks</translation>
    </message>
    <message>
        <source>TRACK не называет известного режима (AUDIO, MODE1...)</source>
        <translation>a TRACK line of the TOC names no track mode it knows (AUDIO, MODE1...)</translation>
    </message>
    <message>
        <source>неожиданное %1</source>
        <translation>unexpected %1</translation>
    </message>
    <message>
        <source>после %1 ожидается имя файла в кавычках</source>
        <translation>a quoted file name expected after %1</translation>
    </message>
    <message>
        <source>образы TOC с несколькими файлами данных не поддерживаются</source>
        <translation>TOC images with more than one data file are not supported</translation>
    </message>
    <message>
        <source>части дорожки %1 не идут в файле данных одна за другой</source>
        <translation>the parts of track %1 do not follow one another in the data file</translation>
    </message>
    <message>
        <source>START дорожки %1 за пределами её данных</source>
        <translation>the START of track %1 lies outside its data</translation>
    </message>
    <message>
        <source>%1: тишина не из файла данных не поддерживается</source>
        <translation>%1: silence that is not in the data file is not supported</translation>
    </message>
    <message>
        <source>FIFO не поддерживается</source>
        <translation>FIFO is not supported</translation>
    </message>
    <message>
        <source>дорожка %1 слишком длинная</source>
        <translation>track %1 is too long</translation>
    </message>
    <message>
        <source>ожидается ISRC &quot;код&quot;</source>
        <translation>ISRC &quot;code&quot; expected</translation>
    </message>
    <message>
        <source>ожидается NO COPY или NO PRE_EMPHASIS</source>
        <translation>NO COPY or NO PRE_EMPHASIS expected</translation>
    </message>
    <message>
        <source>у дорожки %1 нет файла данных</source>
        <translation>track %1 has no data file</translation>
    </message>
    <message>
        <source>в листе нет дорожек с номерами от 1 до 99</source>
        <translation>the sheet has no tracks numbered 1 to 99</translation>
    </message>
    <message>
        <source>дорожки %1 и %2 перекрываются: дорожка %2 начинается в %3, дорожка %1 — в %4</source>
        <translation>tracks %1 and %2 overlap: track %2 starts at %3, track %1 at %4</translation>
    </message>
    <message>
        <source>образ короче своего листа: файл данных пуст</source>
        <translation>the image is shorter than its sheet: the data file is empty</translation>
    </message>
    <message>
        <source>образ короче своего листа: в файле данных меньше одного сектора (%1 байт)</source>
        <translation>the image is shorter than its sheet: the data file holds less than one sector (%1 bytes)</translation>
    </message>
    <message>
        <source>образ короче своего листа: дорожка %1 начинается в %2, а данные кончаются в %3</source>
        <translation>the image is shorter than its sheet: track %1 starts at %2, but the data end at %3</translation>
    </message>
    <message>
        <source>образ короче своего листа: у дорожки %1 по листу %2 данных, а во всём файле данных %3</source>
        <translation>the image is shorter than its sheet: the sheet gives track %1 %2 of data, the whole data file holds %3</translation>
    </message>
</context>
<context>
    <name>ImageCdDrive</name>
    <message>
        <source>%1 отсутствует</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>%1 — петля символических ссылок, а не файл</source>
        <translation>%1 is a loop of symbolic links, not a file</translation>
    </message>
    <message>
        <source>%1 недоступен: %2</source>
        <translation>%1 cannot be reached: %2</translation>
    </message>
    <message>
        <source>%1 — папка, а не файл</source>
        <translation>%1 is a folder, not a file</translation>
    </message>
    <message>
        <source>%1 — канал (FIFO), а не файл</source>
        <translation>%1 is a pipe (FIFO), not a file</translation>
    </message>
    <message>
        <source>%1 — устройство, а не файл</source>
        <translation>%1 is a device, not a file</translation>
    </message>
    <message>
        <source>%1 — не обычный файл</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>%1 не открывается: %2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 длиннее 1 МиБ (%2 байт): это не лист образа диска</source>
        <translation>%1 is larger than 1 MiB (%2 bytes): not the sheet of a disc image</translation>
    </message>
    <message>
        <source>%1 не читается: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>не удаётся создать временную папку в /tmp: %1</source>
        <translation>cannot create a temporary folder in /tmp: %1</translation>
    </message>
    <message>
        <source>Образ диска %1</source>
        <translation>Disc image %1</translation>
    </message>
    <message>
        <source>образ нельзя использовать: %1</source>
        <translation>the image cannot be used: %1</translation>
    </message>
    <message>
        <source>файл образа изменился</source>
        <translation>the image file changed</translation>
    </message>
    <message>
        <source>нет такого файла образа</source>
        <translation>no such image file</translation>
    </message>
    <message>
        <source>не образ диска (.cue, .toc или .nrg)</source>
        <translation>not a disc image (.cue, .toc or .nrg)</translation>
    </message>
    <message>
        <source>лист TOC %1</source>
        <translation>the TOC %1</translation>
    </message>
    <message>
        <source>лист CUE %1</source>
        <translation>the cue sheet %1</translation>
    </message>
    <message>
        <source>образы TOC над файлами WAVE не поддерживаются</source>
        <translation>TOC images over WAVE files are not supported</translation>
    </message>
    <message>
        <source>файл данных %1</source>
        <translation>the data file %1</translation>
    </message>
    <message>
        <source>файл BIN %1</source>
        <translation>the BIN file %1</translation>
    </message>
    <message>
        <source>не удаётся сослаться на файл данных: %1</source>
        <translation>cannot link the data file: %1</translation>
    </message>
    <message>
        <source>не удаётся записать лист CUE для libcdio</source>
        <translation>cannot write the cue sheet for libcdio</translation>
    </message>
    <message>
        <source>libcdio не открывает образ</source>
        <translation>libcdio cannot open the image</translation>
    </message>
    <message>
        <source>образ Nero %1</source>
        <translation>the Nero image %1</translation>
    </message>
    <message>
        <source>конец образа не читается: %1</source>
        <translation>cannot read the image&apos;s end: %1</translation>
    </message>
</context>
<context>
    <name>AvCoder</name>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Сжатие в %1 не удалось (%2): %3</source>
        <translation>Encoding to %1 failed (%2): %3</translation>
    </message>
    <message>
        <source>Не удалось прочитать %1 (%2): %3</source>
        <translation>Cannot read %1 (%2): %3</translation>
    </message>
</context>
<context>
    <name>AvLibrary</name>
    <message>
        <source>Библиотеки FFmpeg недоступны: %1</source>
        <translation>FFmpeg&apos;s libraries are not available: %1</translation>
    </message>
</context>
<context>
    <name>SharedLibrary</name>
    <message>
        <source>библиотека %1 не открывается: %2</source>
        <translation>the library %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>в библиотеке %1 нет функции %2</source>
        <translation>the library %1 has no function %2</translation>
    </message>
</context>
<context>
    <name>IntroVideo</name>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Видео не получилось (%1): %2</source>
        <translation>The video could not be made (%1): %2</translation>
    </message>
    <message>
        <source>Видео не получилось: %1</source>
        <translation>The video could not be made: %1</translation>
    </message>
    <message>
        <source>Не найден шрифт для подписей видео (%1)</source>
        <translation>No font found for the video's captions (%1)</translation>
    </message>
    <message>
        <source>Интро</source>
        <translation>Intro</translation>
    </message>
</context>
<context>
    <name>IntroJob</name>
    <message>
        <source>Анализ музыки недоступен, отрезки взяты без него: %1</source>
        <translation>The music analysis is not available; the segments were taken without it: %1</translation>
    </message>
    <message>
        <source>Громкость %1 LUFS достигнута не везде: тише неё %2 из %3 отрезков, больше всех дорожка %4 — %5 LUFS, на %6 LU ниже</source>
        <translation>The loudness of %1 LUFS was not reached everywhere: %2 of %3 segments are quieter, most of all track %4 at %5 LUFS, %6 LU below</translation>
    </message>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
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
        <source>Диск извлечён или перестал читаться: захват прерван (привод %1)</source>
        <translation>The disc was removed or can no longer be read: capture stopped (drive %1)</translation>
    </message>
    <message>
        <source>В приводе %1 теперь другой диск: захват прерван</source>
        <translation>Another disc is in drive %1: the capture was stopped</translation>
    </message>
    <message>
        <source>Дорожка %1 не открывается для чтения (привод %2)</source>
        <translation>Track %1 cannot be opened for reading (drive %2)</translation>
    </message>
    <message>
        <source>Осталось от прерванного задания: %1 (%2 МБ). Файл не помечен как временный файл программы и не удаляется; удалите его, если в этой папке не идёт ни одно задание</source>
        <translation>Left by an interrupted job: %1 (%2 MB). The file carries no mark of the program&apos;s temporary files and is not removed; delete it if no job is running in this folder</translation>
    </message>
    <message>
        <source>Ошибка чтения дорожки %1 на %2 (привод %3)</source>
        <translation>Read error in track %1 at %2 (drive %3)</translation>
    </message>
    <message>
        <source>диск здесь не читается: %1 чтений подряд не удались</source>
        <translation>the disc does not read here: %1 reads in a row failed</translation>
    </message>
    <message>
        <source>Дорожка %1, %2: не читается, пропущено %3 мс</source>
        <translation>Track %1, %2: unreadable, %3 ms skipped</translation>
    </message>
    <message>
        <source>Дорожка %1, %2: место звука не удалось проверить (привод сбивается), возможен сдвиг на несколько сэмплов</source>
        <translation>Track %1, %2: the place of the audio could not be made sure (the drive lands its reads off); it may be a few samples off</translation>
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
        <source>План не берёт ни одной дорожки: сжимать нечего</source>
        <translation>The plan takes no track: nothing to compress</translation>
    </message>
    <message>
        <source>На диске нет дорожки %1 (дорожек: %2)</source>
        <translation>The disc has no track %1 (it has %2)</translation>
    </message>
    <message>
        <source>План дорожек %1-%2 не имеет смысла: сжимать нечего</source>
        <translation>The plan of tracks %1-%2 makes no sense: nothing to compress</translation>
    </message>
    <message>
        <source>Дорожка %1: начало %2 за её концом (%3)</source>
        <translation>Track %1: the start %2 is past its end (%3)</translation>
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
        <source>Общая длина %1 с слишком мала: при делении на дорожки (%2) каждой досталось бы %3 с, а отрезок должен длиться не меньше %4 с</source>
        <translation>The total of %1 s is too short: divided among the tracks (%2), each would get %3 s, and a segment must last at least %4 s</translation>
    </message>
    <message>
        <source>Дорожки диска слишком коротки для общей длины %1 с: интро длится %2 с</source>
        <translation>The disc's tracks are too short for the total of %1 s: the intro lasts %2 s</translation>
    </message>
    <message>
        <source>Общая длина %1 с не выдержана: дорожки плана со своей длиной дают %2 с</source>
        <translation>The total of %1 s is not kept: the plan's tracks with their own lengths make %2 s</translation>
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
    <message>
        <source>Поиск обложки</source>
        <translation>Looking up the cover</translation>
    </message>
    <message>
        <source>Обложка не получена: MusicBrainz не назвал релиз диска</source>
        <translation>No cover: MusicBrainz named no release for the disc</translation>
    </message>
    <message>
        <source>Нет ответа от Cover Art Archive (%1): обложка не получена</source>
        <translation>No answer from the Cover Art Archive (%1): no cover</translation>
    </message>
    <message>
        <source>Cover Art Archive не ответил за %1 с: обложка не получена</source>
        <translation>The Cover Art Archive did not answer within %1 s: no cover</translation>
    </message>
    <message>
        <source>У релиза нет обложки в Cover Art Archive</source>
        <translation>The Cover Art Archive has no cover for the release</translation>
    </message>
    <message>
        <source>Cover Art Archive ответил ошибкой HTTP %1: обложка не получена</source>
        <translation>The Cover Art Archive answered with HTTP error %1: no cover</translation>
    </message>
    <message>
        <source>Cover Art Archive прислал не JPEG и не PNG: обложка не получена</source>
        <translation>The Cover Art Archive sent neither a JPEG nor a PNG: no cover</translation>
    </message>
    <message>
        <source>%1 не заменяется: это папка</source>
        <translation>%1 is not replaced: it is a folder</translation>
    </message>
    <message>
        <source>Лист CUE не может назвать файл %1: в имени есть кавычка или перевод строки</source>
        <translation>A cue sheet cannot name the file %1: its name holds a double quote or a line break</translation>
    </message>
    <message>
        <source>%1 не заменяется: это лист CUE интро %2</source>
        <translation>%1 is not replaced: it is the cue sheet of the intro %2</translation>
    </message>
    <message>
        <source>Не удалось заменить %1: %2</source>
        <translation>Cannot replace %1: %2</translation>
    </message>
</context>
<context>
    <name>LoudnessTag</name>
    <message>
        <source>Не удалось записать громкость в %1</source>
        <translation>Cannot write the loudness into %1</translation>
    </message>
</context>
<context>
    <name>NrgImage</name>
    <message>
        <source>не читаемый образ Nero: %1</source>
        <translation>not a readable Nero image: %1</translation>
    </message>
    <message>
        <source>конец файла не читается</source>
        <translation>the end of the file cannot be read</translation>
    </message>
    <message>
        <source>в конце нет подписи NERO или NER5</source>
        <translation>no NERO or NER5 footer at its end</translation>
    </message>
    <message>
        <source>цепочка блоков начинается за концом файла</source>
        <translation>the chunk chain starts past the end of the file</translation>
    </message>
    <message>
        <source>цепочка блоков больше 1 МиБ</source>
        <translation>the chunk chain is larger than 1 MiB</translation>
    </message>
    <message>
        <source>заголовок блока обрезан подписью</source>
        <translation>a chunk header is cut off by the footer</translation>
    </message>
    <message>
        <source>у блока по смещению %1 нет имени</source>
        <translation>a chunk has no name at offset %1</translation>
    </message>
    <message>
        <source>блок %1 выходит за конец цепочки блоков</source>
        <translation>chunk %1 runs past the end of the chunk chain</translation>
    </message>
    <message>
        <source>в цепочке блоков нет блока END!</source>
        <translation>the chunk chain has no END! chunk</translation>
    </message>
    <message>
        <source>за блоком END! есть байты</source>
        <translation>bytes follow the END! chunk</translation>
    </message>
    <message>
        <source>блок %1 не список 8-байтовых точек</source>
        <translation>chunk %1 is not a list of 8-byte cue points</translation>
    </message>
    <message>
        <source>блок %1 не длиной 4 байта</source>
        <translation>chunk %1 is not 4 bytes long</translation>
    </message>
    <message>
        <source>блок CDTX не список 18-байтовых пакетов CD-TEXT</source>
        <translation>chunk CDTX is not a list of 18-byte CD-TEXT packs</translation>
    </message>
    <message>
        <source>блок END! не пуст</source>
        <translation>chunk END! is not empty</translation>
    </message>
    <message>
        <source>подпись стоит внутри цепочки блоков</source>
        <translation>a footer stands in the chunk chain</translation>
    </message>
    <message>
        <source>больше одного списка дорожек</source>
        <translation>more than one track list</translation>
    </message>
    <message>
        <source>блок %1 слишком короткий</source>
        <translation>chunk %1 is too short</translation>
    </message>
    <message>
        <source>блок %1 называет дорожки с %2 по %3</source>
        <translation>chunk %1 names tracks %2 to %3</translation>
    </message>
    <message>
        <source>в блоке %1 нет %2 дорожек</source>
        <translation>chunk %1 does not hold %2 tracks</translation>
    </message>
    <message>
        <source>блок %1 не список от 1 до 99 дорожек</source>
        <translation>chunk %1 is not a list of 1 to 99 tracks</translation>
    </message>
    <message>
        <source>у дорожки %1 неизвестный режим %2</source>
        <translation>track %1 has the unknown mode %2</translation>
    </message>
    <message>
        <source>дорожка %1 слишком длинная</source>
        <translation>track %1 is too long</translation>
    </message>
    <message>
        <source>нет списка дорожек (DAOI, DAOX, ETNF или ETN2)</source>
        <translation>no track list (DAOI, DAOX, ETNF or ETN2)</translation>
    </message>
    <message>
        <source>образы больше чем с одной сессией не поддерживаются</source>
        <translation>images of more than one session are not supported</translation>
    </message>
    <message>
        <source>у дорожки %1 секторы по %2 байт</source>
        <translation>track %1 has sectors of %2 bytes</translation>
    </message>
    <message>
        <source>дорожка %1 перекрывает предыдущую или кончается раньше, чем начинается</source>
        <translation>track %1 overlaps the one before it or ends before it starts</translation>
    </message>
    <message>
        <source>дорожка %1 заходит в цепочку блоков</source>
        <translation>track %1 runs into the chunk chain</translation>
    </message>
    <message>
        <source>дорожка %1 не из целого числа секторов</source>
        <translation>track %1 is not a whole number of sectors</translation>
    </message>
    <message>
        <source>в нём нет звуковых дорожек</source>
        <translation>it holds no audio track</translation>
    </message>
</context>
<context>
    <name>RealCdDrive</name>
    <message>
        <source>нет доступа к %1: добавьте себя в группу cdrom (sudo adduser $USER cdrom) и войдите в систему заново</source>
        <translation>no permission to open %1: add yourself to the cdrom group (sudo adduser $USER cdrom), then log in again</translation>
    </message>
    <message>
        <source>устройства %1 больше нет</source>
        <translation>the device %1 is gone</translation>
    </message>
    <message>
        <source>это дорожка данных</source>
        <translation>it is a data track</translation>
    </message>
    <message>
        <source>такой дорожки на диске нет</source>
        <translation>the disc has no such track</translation>
    </message>
    <message>
        <source>libcdio не открывает %1</source>
        <translation>libcdio cannot open %1</translation>
    </message>
    <message>
        <source>libcdio-paranoia не открывает %1 для чтения звука</source>
        <translation>libcdio-paranoia cannot open %1 to read audio</translation>
    </message>
    <message>
        <source>libcdio-paranoia не начинает чтение дорожки</source>
        <translation>libcdio-paranoia cannot start reading the track</translation>
    </message>
    <message>
        <source>%1 не открывается: %2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>лоток открыт</source>
        <translation>the tray is open</translation>
    </message>
    <message>
        <source>в приводе нет диска</source>
        <translation>no disc in the drive</translation>
    </message>
    <message>
        <source>привод не готов (диск вставляется)</source>
        <translation>the drive is not ready (a disc is going in)</translation>
    </message>
    <message>
        <source>%1 — не привод CD</source>
        <translation>%1 is not a CD drive</translation>
    </message>
    <message>
        <source>привод не отвечает: %1</source>
        <translation>the drive does not answer: %1</translation>
    </message>
    <message>
        <source>привод не может сказать, есть ли в нём диск</source>
        <translation>the drive cannot tell whether a disc is in</translation>
    </message>
    <message>
        <source>у диска нет читаемого оглавления</source>
        <translation>the disc has no readable table of contents</translation>
    </message>
    <message>
        <source>на диске нет звуковых дорожек</source>
        <translation>the disc has no audio tracks</translation>
    </message>
</context>
<context>
    <name>SysUtils</name>
    <message>
        <source>Операция не позволена</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>Нет такого файла или каталога</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>Прерван системный вызов</source>
        <translation>Interrupted system call</translation>
    </message>
    <message>
        <source>Ошибка ввода-вывода</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Нет такого устройства или адреса</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>Ресурс временно недоступен</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <source>Не удаётся выделить память</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <source>Отказано в доступе</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Устройство или ресурс занято</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>Файл уже существует</source>
        <translation>File exists</translation>
    </message>
    <message>
        <source>Недопустимая ссылка между устройствами</source>
        <translation>Invalid cross-device link</translation>
    </message>
    <message>
        <source>Нет такого устройства</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>Это не каталог</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>Это каталог</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>Недопустимый аргумент</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>Слишком много открытых файлов в системе</source>
        <translation>Too many open files in system</translation>
    </message>
    <message>
        <source>Слишком много открытых файлов</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>Неподходящая команда управления для устройства</source>
        <translation>Inappropriate ioctl for device</translation>
    </message>
    <message>
        <source>Текстовый файл занят</source>
        <translation>Text file busy</translation>
    </message>
    <message>
        <source>Файл слишком большой</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>На устройстве не осталось свободного места</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>Файловая система доступна только для чтения</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>Слишком длинное имя файла</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>Каталог не пуст</source>
        <translation>Directory not empty</translation>
    </message>
    <message>
        <source>Слишком много уровней символических ссылок</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>Операция не поддерживается</source>
        <translation>Operation not supported</translation>
    </message>
    <message>
        <source>Время ожидания соединения истекло</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>В соединении отказано</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>Устаревший дескриптор файла</source>
        <translation>Stale file handle</translation>
    </message>
    <message>
        <source>Превышена дисковая квота</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Носитель не найден</source>
        <translation>No medium found</translation>
    </message>
</context>
<context>
    <name>TagFile</name>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>в файле %1 байт, а записано %2</source>
        <translation>the file has %1 bytes where %2 were written</translation>
    </message>
    <message>
        <source>файл обрывается</source>
        <translation>the file ends too early</translation>
    </message>
    <message>
        <source>в файле нет кадров MP3</source>
        <translation>the file holds no MP3 frames</translation>
    </message>
    <message>
        <source>на байте %1 нет кадра MP3</source>
        <translation>no MP3 frame at byte %1</translation>
    </message>
    <message>
        <source>блок метаданных FLAC на байте %1 испорчен</source>
        <translation>the FLAC metadata block at byte %1 is damaged</translation>
    </message>
    <message>
        <source>на байте %1 нет кадра FLAC</source>
        <translation>no FLAC frame at byte %1</translation>
    </message>
    <message>
        <source>последний кадр FLAC не полон</source>
        <translation>the last FLAC frame is not whole</translation>
    </message>
    <message>
        <source>страница Ogg на байте %1 испорчена</source>
        <translation>the Ogg page at byte %1 is damaged</translation>
    </message>
    <message>
        <source>блок MP4 на байте %1 испорчен</source>
        <translation>the MP4 box at byte %1 is damaged</translation>
    </message>
    <message>
        <source>в файле MP4 нет блока %1</source>
        <translation>the MP4 file has no %1 box</translation>
    </message>
    <message>
        <source>это не MP3, Ogg, FLAC или MP4</source>
        <translation>it is not an MP3, Ogg, FLAC or MP4 file</translation>
    </message>
    <message>
        <source>Файл %1 записан не целиком: %2</source>
        <translation>%1 was not written whole: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать %1, чтобы записать тег</source>
        <translation>Cannot read %1 to tag it</translation>
    </message>
    <message>
        <source>Не удалось записать тег в %1</source>
        <translation>Unable to write the tag to %1</translation>
    </message>
</context>
<context>
    <name>TExtrasForm</name>
    <message>
        <source>Несколько дисков</source>
        <translation>Several discs</translation>
    </message>
    <message>
        <source>Серия дисков</source>
        <translation>Series of discs</translation>
    </message>
    <message>
        <source>СТАРТ делает интро каждого вставленного диска: готовый диск извлекается, и программа ждёт следующий, пока не нажата «Отмена». Имя интро — по диску («Исполнитель - Альбом»); имя файла из главного окна не действует</source>
        <translation>START makes an intro of every disc put in: a finished disc is ejected and the program waits for the next one until Cancel is pressed. Each intro is named after its disc (“Artist - Album”); the file name in the main window does not apply</translation>
    </message>
    <message>
        <source>Громкость, которой ждут там, куда пойдёт интро</source>
        <translation>The loudness expected where the intro is going</translation>
    </message>
    <message>
        <source>Своя громкость</source>
        <translation>Own loudness</translation>
    </message>
    <message>
        <source>Поделиться</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Видео</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Видео для соцсетей рядом с интро: обложка, волна звука и название каждой дорожки</source>
        <translation>A video for social networks beside the intro: the cover, the sound's waveform and each track's title</translation>
    </message>
    <message>
        <source>Отдельные файлы дорожек</source>
        <translation>A file per track</translation>
    </message>
    <message>
        <source>Отрезок каждой дорожки ещё и отдельным файлом, со своим тегом</source>
        <translation>Each track's segment also as a file of its own, with its own tag</translation>
    </message>
    <message>
        <source>Страница</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Страница HTML, которая играет интро и перечисляет дорожки</source>
        <translation>An HTML page that plays the intro and lists the tracks</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>широкое</source>
        <translation>wide</translation>
    </message>
    <message>
        <source>квадратное</source>
        <translation>square</translation>
    </message>
    <message>
        <source>вертикальное</source>
        <translation>vertical</translation>
    </message>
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
        <source>Перекрытие, мс</source>
        <translation>Overlap, ms</translation>
    </message>
    <message>
        <source>Конец каждого отрезка звучит вместе с началом следующего; нарастание и затухание тогда только в начале и в конце интро</source>
        <translation>The end of every segment sounds together with the start of the next; the fade-in and fade-out then shape only the intro's start and end</translation>
    </message>
    <message>
        <source>Длина интро</source>
        <translation>Intro length</translation>
    </message>
    <message>
        <source>Общая длина, с</source>
        <translation>Total length, s</translation>
    </message>
    <message>
        <source>Интро длится ровно столько: отрезки делят эту длину поровну, с учётом перекрытий, и длина отрезка в главном окне не действует. 0 — не задана</source>
        <translation>The intro lasts exactly this long: the segments share it evenly, overlaps counted, and the main window's segment length does not apply. 0: none</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Начало отрезка</source>
        <translation>Start of the segment</translation>
    </message>
    <message>
        <source>«Авто» и «Припев» (начало самой повторяемой части) читают каждую дорожку целиком: с привода это займёт время чтения всего диска.</source>
        <translation>“Auto” and “Chorus” (the start of the most repeated part) read every track in full: from a drive this takes as long as reading the whole disc.</translation>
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
        <source>Припев</source>
        <translation>Chorus</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Формат:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>FLAC без потерь (.flac)</source>
        <translation>FLAC, lossless (.flac)</translation>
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
    <message>
        <source>Обложка</source>
        <translation>Cover</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Без обложки</source>
        <translation>No cover</translation>
    </message>
    <message>
        <source>Из интернета (нужен поиск названий)</source>
        <translation>From the internet (needs the titles lookup)</translation>
    </message>
    <message>
        <source>Из файла JPEG или PNG</source>
        <translation>From a JPEG or PNG file</translation>
    </message>
    <message>
        <source>Обложка релиза из Cover Art Archive; её ищет поиск названий</source>
        <translation>The release's cover from the Cover Art Archive; the titles lookup finds it</translation>
    </message>
    <message>
        <source>Изображения JPEG и PNG (*.jpg *.jpeg *.png)</source>
        <translation>JPEG and PNG images (*.jpg *.jpeg *.png)</translation>
    </message>
</context>
<context>
    <name>TMain</name>
    <message>
        <source>Не действует: в «Дополнительно…» включена серия дисков; каждое интро названо по своему диску</source>
        <translation>Does not apply: a series of discs is chosen under “More…”; each intro is named after its disc</translation>
    </message>
    <message>
        <source>Вставьте диск</source>
        <translation>Insert a disc</translation>
    </message>
    <message>
        <source>Диск извлечён</source>
        <translation>The disc was ejected</translation>
    </message>
    <message>
        <source>Лоток не открылся: выньте диск</source>
        <translation>The tray did not open: take the disc out</translation>
    </message>
    <message>
        <source>Вставьте следующий диск</source>
        <translation>Insert the next disc</translation>
    </message>
    <message>
        <source>Диск %1: %2</source>
        <translation>Disc %1: %2</translation>
    </message>
    <message>
        <source>%1 — не сделано: %2</source>
        <translation>%1 — not made: %2</translation>
    </message>
    <message>
        <source>Сделано интро: %1, не сделано: %2</source>
        <translation>Intros made: %1, not made: %2</translation>
    </message>
    <message>
        <source>Серия дисков закончена</source>
        <translation>The series of discs has ended</translation>
    </message>
    <message>
        <source>Серия дисков закончена.</source>
        <translation>The series of discs has ended.</translation>
    </message>
    <message>
        <source>Интро не сделано</source>
        <translation>The intro was not made</translation>
    </message>
    <message>
        <source>Интро готово</source>
        <translation>The intro is ready</translation>
    </message>
    <message>
        <source>Не действует: в «Дополнительно…» задана общая длина интро, %1 с; отрезки делят её поровну</source>
        <translation>Does not apply: a total intro length of %1 s is set under “More…”; the segments share it evenly</translation>
    </message>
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
    <message>
        <source>Дорожки…</source>
        <translation>Tracks…</translation>
    </message>
</context>
<context>
    <name>TProcess</name>
    <message>
        <source>Серия дисков</source>
        <translation>Series of discs</translation>
    </message>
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
    <name>TDiscSession</name>
    <message>
        <source>Дорожка %1 не звуковая</source>
        <translation>Track %1 is not an audio track</translation>
    </message>
    <message>
        <source>Дорожка %1 не открывается</source>
        <translation>Track %1 does not open</translation>
    </message>
    <message>
        <source>Дорожка %1 не читается на %2</source>
        <translation>Track %1 cannot be read at %2</translation>
    </message>
    <message>
        <source>Диск в приводе сменился: поиск начал прерван, начала не изменились</source>
        <translation>The disc in the drive has changed: finding the starts was stopped, the starts are unchanged</translation>
    </message>
    <message>
        <source>Дорожка %1 не открывается: поиск начал остановлен, начала не изменились</source>
        <translation>Track %1 does not open: finding the starts was stopped, the starts are unchanged</translation>
    </message>
    <message>
        <source>Дорожка %1 не читается на %2: поиск начал остановлен, начала не изменились</source>
        <translation>Track %1 cannot be read at %2: finding the starts was stopped, the starts are unchanged</translation>
    </message>
</context>
<context>
    <name>TSoundOutput</name>
    <message>
        <source>Нет устройства вывода звука: прослушивание недоступно</source>
        <translation>No sound output device: listening is not available</translation>
    </message>
    <message>
        <source>Устройство вывода звука %1 не играет звук CD (44100 Гц, 16 бит, стерео)</source>
        <translation>The sound output device %1 does not play CD audio (44100 Hz, 16 bit, stereo)</translation>
    </message>
    <message>
        <source>Устройство вывода звука %1 не открывается</source>
        <translation>The sound output device %1 does not open</translation>
    </message>
</context>
<context>
    <name>TTracksForm</name>
    <message>
        <source>Дорожки</source>
        <translation>Tracks</translation>
    </message>
    <message>
        <source>Отметьте дорожки для интро. Пустое начало — по общим установкам, пустой отрезок — общая длина.</source>
        <translation>Check the tracks for the intro. An empty start follows the common settings, an empty segment takes the common length.</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Найти для отмеченных дорожек самую характерную часть (читает дорожки целиком)</source>
        <translation>Find the most typical part of each checked track (reads the tracks whole)</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Все дорожки, общие начало и длина: без плана</source>
        <translation>Every track, the common start and length: no plan</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Дорожки: %1 из %2</source>
        <translation>Tracks: %1 of %2</translation>
    </message>
    <message>
        <source>, свои начала</source>
        <translation>, own starts</translation>
    </message>
    <message>
        <source>, свои длины</source>
        <translation>, own lengths</translation>
    </message>
    <message>
        <source>№</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Отрезок, с</source>
        <translation>Segment, s</translation>
    </message>
    <message>
        <source>Начало отрезка в дорожке, м:сс; пусто — по общим установкам</source>
        <translation>Where the segment starts in the track, m:ss; empty: as the common settings say</translation>
    </message>
    <message>
        <source>Длина отрезка в секундах; пусто — общая длина</source>
        <translation>The segment's length in seconds; empty: the common length</translation>
    </message>
    <message>
        <source>В приводе нет диска, оглавление которого можно прочитать.</source>
        <translation>The drive holds no disc whose table of contents can be read.</translation>
    </message>
    <message>
        <source>Дорожка %1</source>
        <translation>Track %1</translation>
    </message>
    <message>
        <source>данные</source>
        <translation>data</translation>
    </message>
    <message>
        <source>Прослушать отрезок</source>
        <translation>Listen to the segment</translation>
    </message>
    <message>
        <source>Дорожка %1: начало «%2» не понято; пишите м:сс, например 1:05</source>
        <translation>Track %1: the start “%2” is not understood; write m:ss, such as 1:05</translation>
    </message>
    <message>
        <source>Дорожка %1: начало %2 за её концом (%3)</source>
        <translation>Track %1: the start %2 is past its end (%3)</translation>
    </message>
    <message>
        <source>Дорожка %1: длина отрезка «%2» не годится; от 0,001 до %3 с</source>
        <translation>Track %1: the segment length “%2” cannot be used; 0.001 to %3 s</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Диск в приводе сменился: слушать и искать начала больше нельзя. OK сохранит план для диска, который был в списке.</source>
        <translation>The disc in the drive has changed: listening and finding starts are no longer possible. OK saves the plan for the disc that was listed.</translation>
    </message>
    <message>
        <source>Не отмечено ни одной дорожки</source>
        <translation>No track is checked</translation>
    </message>
    <message>
        <source>Поиск начал…</source>
        <translation>Finding the starts…</translation>
    </message>
    <message>
        <source>Поиск начал: дорожка %1 (%2 из %3)</source>
        <translation>Finding the starts: track %1 (%2 of %3)</translation>
    </message>
    <message>
        <source>Поиск начал отменён: начала не изменились</source>
        <translation>Finding the starts was cancelled: the starts are unchanged</translation>
    </message>
    <message>
        <source>Начала найдены, дорожек: %1</source>
        <translation>Starts found for %1 tracks</translation>
    </message>
    <message>
        <source>Без плана: все дорожки, общие начало и длина</source>
        <translation>No plan: every track, the common start and length</translation>
    </message>
    <message>
        <source>Дорожка %1: ищется начало отрезка…</source>
        <translation>Track %1: finding where the segment starts…</translation>
    </message>
    <message>
        <source>Дорожка %1: отрезок с %2</source>
        <translation>Track %1: segment from %2</translation>
    </message>
    <message>
        <source>Структура</source>
        <translation>Structure</translation>
    </message>
    <message>
        <source>Части дорожки: одного цвета — повторы одной части; ● припев, ▲ кульминация, ◆ самая характерная часть; скобка — отрезок интро</source>
        <translation>The track's parts: one colour for the repetitions of one part; ● chorus, ▲ climax, ◆ the most representative part; the bracket: the intro's segment</translation>
    </message>
</context>
<context>
    <name>TTrackStrip</name>
    <message>
        <source>Анализ… %1%</source>
        <translation>Analysing… %1%</translation>
    </message>
    <message>
        <source>Припев</source>
        <translation>Chorus</translation>
    </message>
    <message>
        <source>Кульминация</source>
        <translation>Climax</translation>
    </message>
    <message>
        <source>Самая характерная часть</source>
        <translation>Most representative part</translation>
    </message>
    <message>
        <source>Отрезок интро: %1–%2</source>
        <translation>Intro segment: %1–%2</translation>
    </message>
    <message>
        <source>Щелчок по метке — прослушать эту часть, двойной щелчок — взять её начало</source>
        <translation>Click a mark to listen to that part, double-click to take its start</translation>
    </message>
</context>
<context>
    <name>TitleLookup</name>
    <message>
        <source>сервер не найден (нет сети или DNS)</source>
        <translation>server not found (no network or DNS)</translation>
    </message>
    <message>
        <source>сервер не отвечает на подключение</source>
        <translation>the server does not accept the connection</translation>
    </message>
    <message>
        <source>защищённое соединение не установлено</source>
        <translation>the secure connection could not be made</translation>
    </message>
    <message>
        <source>соединение оборвалось</source>
        <translation>the connection broke off</translation>
    </message>
    <message>
        <source>слишком много перенаправлений</source>
        <translation>too many redirects</translation>
    </message>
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
    <message>
        <source>заголовки ответа слишком велики</source>
        <translation>the answer&apos;s headers are too large</translation>
    </message>
</context>
<context>
    <name>WatchedCdDrive</name>
    <message>
        <source>привод ещё не ответил на первый запрос</source>
        <translation>the drive has not answered its first request yet</translation>
    </message>
</context>
<context>
    <name>Classes</name>
    <message>
        <source>Ошибка чтения из потока</source>
        <translation>Stream read error</translation>
    </message>
    <message>
        <source>Ошибка записи в поток</source>
        <translation>Stream write error</translation>
    </message>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Не удалось создать файл "%1". %2</source>
        <translation>Cannot create file "%1". %2</translation>
    </message>
    <message>
        <source>Не удалось открыть файл "%1". %2</source>
        <translation>Cannot open file "%1". %2</translation>
    </message>
</context>
<context>
    <name>LameCoder</name>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Ошибка записи в поток</source>
        <translation>Stream write error</translation>
    </message>
    <message>
        <source>Нельзя сжать "%1": по выравниванию его блока порция — 0 байт</source>
        <translation>Cannot encode "%1": its block align gives chunks of 0 bytes</translation>
    </message>
    <message>
        <source>Ошибка чтения</source>
        <translation>Read Error</translation>
    </message>
    <message>
        <source>Сбой beEncodeChunk: %1</source>
        <translation>beEncodeChunk failed %1</translation>
    </message>
    <message>
        <source>Сбой beDeinitStream: %1</source>
        <translation>beDeinitStream failed %1</translation>
    </message>
    <message>
        <source>Сбой beInitStream: %1</source>
        <translation>beInitStream failed %1</translation>
    </message>
</context>
<context>
    <name>WaveLayout</name>
    <message>
        <source>Нельзя сжать "%1": %2</source>
        <translation>Cannot encode "%1": %2</translation>
    </message>
    <message>
        <source>формат %1</source>
        <translation>format %1</translation>
    </message>
    <message>
        <source>файл короче заголовка WAVE</source>
        <translation>the file is too short for a WAVE header</translation>
    </message>
    <message>
        <source>это не файл RIFF WAVE</source>
        <translation>not a RIFF WAVE file</translation>
    </message>
    <message>
        <source>в файле нет блока данных</source>
        <translation>the file has no data chunk</translation>
    </message>
    <message>
        <source>блок данных идёт раньше блока формата</source>
        <translation>the data chunk comes before the format chunk</translation>
    </message>
    <message>
        <source>в файле два блока формата</source>
        <translation>the file has two format chunks</translation>
    </message>
    <message>
        <source>его блок формата слишком короткий</source>
        <translation>its format chunk is too short</translation>
    </message>
    <message>
        <source>его блок формата не читается</source>
        <translation>its format chunk cannot be read</translation>
    </message>
    <message>
        <source>его расширенный блок формата слишком короткий</source>
        <translation>its extensible format chunk is too short</translation>
    </message>
    <message>
        <source>его расширенный формат называет неизвестный подформат</source>
        <translation>its extensible format names an unknown sub-format</translation>
    </message>
    <message>
        <source>%1-битные отсчёты в %2-битных ячейках; сжать можно только 16-битный PCM</source>
        <translation>%1-bit samples in %2-bit containers; only 16-bit PCM can be encoded</translation>
    </message>
    <message>
        <source>отсчёты %1; сжать можно только 16-битный PCM</source>
        <translation>%1 samples; only 16-bit PCM can be encoded</translation>
    </message>
    <message>
        <source>%1-битные отсчёты; сжать можно только 16-битный PCM</source>
        <translation>%1-bit samples; only 16-bit PCM can be encoded</translation>
    </message>
    <message>
        <source>%1 Гц; кодер настроен на %2 Гц</source>
        <translation>%1 Hz; the encoder is set for %2 Hz</translation>
    </message>
    <message>
        <source>каналов: %1; кодер настроен на %2</source>
        <translation>%1 channel(s); the encoder is set for %2</translation>
    </message>
    <message>
        <source>его выравнивание блока %1 не подходит к 16-битным каналам числом %2</source>
        <translation>its block align %1 does not fit %2 channel(s) of 16 bits</translation>
    </message>
</context>
<context>
    <name>TempFiles</name>
    <message>
        <source>Не удалось создать файл в %1: %2</source>
        <translation>Cannot create a file in %1: %2</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл в %1: %2</source>
        <translation>Cannot save a file in %1: %2</translation>
    </message>
    <message>
        <source>Не удалось сохранить %1: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
</context>
<context>
    <name>IntroChoices</name>
    <message>
        <source>Стриминг</source>
        <translation>Streaming</translation>
    </message>
    <message>
        <source>Подкаст</source>
        <translation>Podcast</translation>
    </message>
    <message>
        <source>Эфир, EBU R128</source>
        <translation>Broadcast, EBU R128</translation>
    </message>
</context>
<context>
    <name>IntroShare</name>
    <message>
        <source>%1 не сделан: файл с таким именем записан не этой программой</source>
        <translation>%1 was not made: a file of that name was not written by this program</translation>
    </message>
    <message>
        <source>%1 не сделан: %2</source>
        <translation>%1 was not made: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>Превью дорожки %1</source>
        <translation>Preview of track %1</translation>
    </message>
    <message>
        <source>Видео</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Страница</source>
        <translation>Page</translation>
    </message>
</context>
<context>
    <name>MadeFile</name>
    <message>
        <source>Не удалось пометить файл %1 как сделанный программой</source>
        <translation>Cannot mark %1 as made by this program</translation>
    </message>
</context>
<context>
    <name>TrackTag</name>
    <message>
        <source>Не удалось записать тег в %1</source>
        <translation>Cannot write the tag into %1</translation>
    </message>
</context>
<context>
    <name>IntroPage</name>
    <message>
        <source>Интро диска</source>
        <translation>Disc intro</translation>
    </message>
    <message>
        <source>ru</source>
        <translation>en</translation>
    </message>
    <message>
        <source>Обложка</source>
        <translation>Cover</translation>
    </message>
    <message>
        <source>Смотреть видео</source>
        <translation>Watch the video</translation>
    </message>
    <message>
        <source>Треки</source>
        <translation>Tracks</translation>
    </message>
    <message>
        <source>Превью</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Превью: %1</source>
        <translation>Preview: %1</translation>
    </message>
</context>
<context>
    <name>ReadAtFile</name>
    <message>
        <source>Не удалось открыть %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>Ошибка чтения %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
</context>
<context>
    <name>ProgramRun</name>
    <message>
        <source>Не удалось запустить %1: %2</source>
        <translation>Cannot start %1: %2</translation>
    </message>
</context>
<context>
    <name>TDesktopNotice</name>
    <message>
        <source>Открыть папку</source>
        <translation>Open the folder</translation>
    </message>
</context>
</TS>
