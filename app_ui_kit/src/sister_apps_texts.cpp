// The promo texts of the sister apps and the section title, per language.
// Generated once from the product texts; the Persian ones keep their
// zero-width non-joiners (U+200C) inside words.
#include "app_ui_kit/sister_apps.h"

namespace kit::promo_texts {

// The section title, read by ourAppsTitleFor(). The codes must be spelled as
// canonicalLanguageCode() returns them, because lookup() compares them exactly: "fr_CA" is cut to
// "fr" and finds "Nos applications", while "de_DE" finds no row and gets the first one, "Our
// apps". Keep "en" at the top for that reason. All five tables list the same 18 languages in the
// same order; a language added to only some of them would show a translated title over English
// subtitles, or the reverse.
const Table kTitle = {{
    {"en", u"Our apps"},
    {"ru", u"Наши приложения"},
    {"uk", u"Наші застосунки"},
    {"be", u"Нашы праграмы"},
    {"kk", u"Біздің қолданбалар"},
    {"hy", u"Մեր հավելվածները"},
    {"ka", u"ჩვენი აპლიკაციები"},
    {"el", u"Οι εφαρμογές μας"},
    {"he", u"היישומים שלנו"},
    {"ar", u"تطبيقاتنا"},
    {"fa", u"برنامه\u200Cهای ما"},
    {"th", u"แอปของเรา"},
    {"ko", u"우리의 앱"},
    {"tr", u"Uygulamalarımız"},
    {"es", u"Nuestras aplicaciones"},
    {"pt", u"Nossos aplicativos"},
    {"fr", u"Nos applications"},
    {"bn", u"আমাদের অ্যাপ"},
}};

// Each row quotes a greeting together with its mistyped form, and the two belong together: "uk"
// pairs «Ghbdsn» with «Привіт», "he" pairs «akuo» with «שלום». Whoever changes a greeting has to
// change its counterpart too, and a translator must not touch the Latin sample alone. The order
// varies with the grammar, so the Korean and Persian rows name the intended word first and the
// mistyped one second. This table stands first in the list that promoSubtitleFor() indexes.
const Table kTavrel = {{
    {"en", u"Typed «Ghbdtn» instead of «Привет»? It notices and retypes it for you. Everything runs locally."},
    {"ru", u"Набрали «Ghbdtn» вместо «Привет»? Сам заметит и перепечатает. Всё работает локально."},
    {"uk", u"Набрали «Ghbdsn» замість «Привіт»? Сам помітить і передрукує. Усе працює локально."},
    {"be", u"Набралі «Ghsdbnfyyt» замест «Прывітанне»? Сам заўважыць і перадрукуе. Усё працуе лакальна."},
    {"kk", u"«Сәлем» орнына «C2ktv» теріп қойдыңыз ба? Өзі байқап, қайта басып береді. Бәрі жергілікті жұмыс істейді."},
    {"hy", u"Մուտքագրե՞լ եք «Barew»՝ «Բարեւ»-ի փոխարեն։ Ինքը կնկատի և կվերատպի։ Ամեն ինչ աշխատում է տեղում։"},
    {"ka", u"აკრიფეთ «Gamarjoba» «გამარჯობა»-ს ნაცვლად? თავად შეამჩნევს და გადაბეჭდავს. ყველაფერი ლოკალურად მუშაობს."},
    {"el", u"Γράψατε «Kalhm;era» αντί για «Καλημέρα»; Το εντοπίζει και το ξαναγράφει μόνο του. Όλα λειτουργούν τοπικά."},
    {"he", u"הקלדתם «akuo» במקום «שלום»? הוא ישים לב ויקליד מחדש בעצמו. הכול פועל מקומית."},
    {"ar", u"كتبت «lnpfh» بدلاً من «مرحبا»؟ يلاحظ ذلك ويعيد كتابته بنفسه. كل شيء يعمل محلياً."},
    {"fa", u"به\u200Cجای «سلام» نوشتید «sghl»؟ خودش متوجه می\u200Cشود و دوباره تایپ می\u200Cکند. همه\u200Cچیز محلی کار می\u200Cکند."},
    {"th", u"พิมพ์ «l;ylfu» แทนที่จะเป็น «สวัสดี» ใช่ไหม? มันจะสังเกตเห็นและพิมพ์ใหม่ให้เอง ทุกอย่างทำงานในเครื่อง"},
    {"ko", u"«안녕» 대신 «dkssud»라고 입력했나요? 알아서 감지하고 다시 입력해 줍니다. 모든 것이 로컬에서 동작합니다."},
    {"tr", u"«Merhaba» yerine «Ghbdtn» mi yazdınız? Kendisi fark eder ve yeniden yazar. Her şey yerel olarak çalışır."},
    {"es", u"¿Escribiste «Ghbdtn» en lugar de «Привет»? Lo detecta y lo vuelve a escribir por ti. Todo funciona localmente."},
    {"pt", u"Digitou «Ghbdtn» em vez de «Привет»? Ele percebe e redigita para você. Tudo funciona localmente."},
    {"fr", u"Vous avez tapé «Ghbdtn» au lieu de «Привет» ? Il le remarque et le retape pour vous. Tout fonctionne en local."},
    {"bn", u"«Привет»-এর বদলে «Ghbdtn» টাইপ করেছেন? নিজেই ধরে ফেলে আবার টাইপ করে দেয়। সবকিছু স্থানীয়ভাবে কাজ করে।"},
}};

// The three promises, no phone number, no ads and no tracking, are repeated in each row. lookup()
// returns a single row and compares nothing, so a promise changed in one language stays unchanged
// in the others until they are edited as well. The Hebrew, Arabic and Persian strings are stored
// in reading order, though an editor may display their parts rearranged next to the Latin code and
// quotes. The Hebrew word for messenger contains a geresh, not an ASCII apostrophe.
const Table kPelorin = {{
    {"en", u"A messenger that doesn't know you: no phone number, no ads, no tracking."},
    {"ru", u"Мессенджер, который вас не знает: без номера телефона, без рекламы, без слежки."},
    {"uk", u"Месенджер, який вас не знає: без номера телефону, без реклами, без стеження."},
    {"be", u"Месенджар, які вас не ведае: без нумара тэлефона, без рэкламы, без сачэння."},
    {"kk", u"Сізді танымайтын мессенджер: телефон нөмірі, жарнама және бақылау жоқ."},
    {"hy", u"Մեսենջեր, որը ձեզ չի ճանաչում. ոչ հեռախոսահամար, ոչ գովազդ, ոչ հետևում։"},
    {"ka", u"მესენჯერი, რომელიც არ გიცნობთ: არც ტელეფონის ნომერი, არც რეკლამა, არც თვალთვალი."},
    {"el", u"Ένας messenger που δεν σας ξέρει: χωρίς αριθμό τηλεφώνου, χωρίς διαφημίσεις, χωρίς παρακολούθηση."},
    {"he", u"מסנג׳ר שלא מכיר אתכם: בלי מספר טלפון, בלי פרסומות, בלי מעקב."},
    {"ar", u"تطبيق مراسلة لا يعرفك: بلا رقم هاتف، بلا إعلانات، بلا تتبع."},
    {"fa", u"پیام\u200Cرسانی که شما را نمی\u200Cشناسد: بدون شماره تلفن، بدون تبلیغ، بدون ردیابی."},
    {"th", u"แมสเซนเจอร์ที่ไม่รู้จักคุณ: ไม่ต้องใช้เบอร์โทร ไม่มีโฆษณา ไม่มีการติดตาม"},
    {"ko", u"당신을 모르는 메신저: 전화번호 없음, 광고 없음, 추적 없음."},
    {"tr", u"Sizi tanımayan bir mesajlaşma uygulaması: telefon numarası yok, reklam yok, takip yok."},
    {"es", u"Un mensajero que no te conoce: sin número de teléfono, sin anuncios, sin rastreo."},
    {"pt", u"Um mensageiro que não conhece você: sem número de telefone, sem anúncios, sem rastreamento."},
    {"fr", u"Une messagerie qui ne vous connaît pas : sans numéro de téléphone, sans publicité, sans pistage."},
    {"bn", u"এমন মেসেঞ্জার যা আপনাকে চেনে না: ফোন নম্বর নেই, বিজ্ঞাপন নেই, ট্র্যাকিং নেই।"},
}};

// The table carries the enumerator's name, hushvaneApp, whereas sisterAppLogoName() returns
// "hushvane" for the same app, so the two spellings are not interchangeable. These rows are
// phrases without a closing full stop, unlike most rows of the two tables above; keep that when
// adding one. In the Persian row the non-joiner is written as an escape because it cannot be seen
// in an editor. The escape takes exactly four hex digits, so the letters after it are not
// swallowed.
const Table kHushvaneApp = {{
    {"en", u"Secret storage and encryption, entirely on your device"},
    {"ru", u"Хранилище секретов и шифрование, целиком на вашем устройстве"},
    {"uk", u"Сховище секретів і шифрування, цілком на вашому пристрої"},
    {"be", u"Сховішча сакрэтаў і шыфраванне, цалкам на вашай прыладзе"},
    {"kk", u"Құпияларды сақтау және шифрлау, толығымен сіздің құрылғыңызда"},
    {"hy", u"Գաղտնիքների պահպանում և գաղտնագրում՝ ամբողջովին ձեր սարքում"},
    {"ka", u"საიდუმლოებების შენახვა და დაშიფვრა, მთლიანად თქვენს მოწყობილობაზე"},
    {"el", u"Αποθήκευση μυστικών και κρυπτογράφηση, εξ ολοκλήρου στη συσκευή σας"},
    {"he", u"אחסון סודות והצפנה, כולו במכשיר שלכם"},
    {"ar", u"تخزين الأسرار وتشفيرها، بالكامل على جهازك"},
    {"fa", u"ذخیره\u200Cسازی رازها و رمزگذاری، به\u200Cطور کامل روی دستگاه شما"},
    {"th", u"ที่เก็บความลับและการเข้ารหัส ทั้งหมดอยู่บนอุปกรณ์ของคุณ"},
    {"ko", u"비밀 보관과 암호화, 모두 내 기기 안에서"},
    {"tr", u"Sır saklama ve şifreleme, tamamen cihazınızda"},
    {"es", u"Almacén de secretos y cifrado, íntegramente en tu dispositivo"},
    {"pt", u"Armazenamento de segredos e criptografia, inteiramente no seu dispositivo"},
    {"fr", u"Stockage de secrets et chiffrement, entièrement sur votre appareil"},
    {"bn", u"গোপন তথ্য সংরক্ষণ ও এনক্রিপশন, পুরোপুরি আপনার ডিভাইসে"},
}};

// The last entry in promoSubtitleFor()'s list. Another app needs a table like this one, an
// enumerator, an entry at the matching position of that list and a case in sisterAppLogoName().
// Each row holds three short commands followed by a sentence, but the break between them is not
// uniform: Armenian uses its own full stop and Thai only a space, so the text cannot be split at a
// period. The apostrophes in the French row need no escaping inside double quotes.
const Table kCrobbet = {{
    {"en", u"Snip, mark, send. The easiest way to dress up a screenshot and share it"},
    {"ru", u"Выделить, пометить, отправить. Самый простой способ оформить снимок экрана и поделиться им"},
    {"uk", u"Виділити, позначити, надіслати. Найпростіший спосіб оформити знімок екрана й поділитися ним"},
    {"be", u"Вылучыць, пазначыць, адправіць. Самы просты спосаб аформіць знімак экрана і падзяліцца ім"},
    {"kk", u"Белгілеу, таңбалау, жіберу. Экран суретін безендіріп, бөлісудің ең оңай жолы"},
    {"hy", u"Ընտրել, նշել, ուղարկել։ Էկրանի նկարը ձևավորելու և կիսվելու ամենապարզ ձևը"},
    {"ka", u"მონიშვნა, აღნიშვნა, გაგზავნა. ეკრანის სურათის გაფორმებისა და გაზიარების უმარტივესი გზა"},
    {"el", u"Κόψτε, σημειώστε, στείλτε. Ο πιο απλός τρόπος να επιμεληθείτε ένα στιγμιότυπο οθόνης και να το μοιραστείτε"},
    {"he", u"לגזור, לסמן, לשלוח. הדרך הפשוטה ביותר לעצב צילום מסך ולשתף אותו"},
    {"ar", u"تحديد، تعليم، إرسال. أسهل طريقة لتجهيز لقطة الشاشة ومشاركتها"},
    {"fa", u"برش زدن، نشانه گذاشتن، فرستادن. ساده\u200Cترین راه برای آراستن اسکرین\u200Cشات و به\u200Cاشتراک\u200Cگذاری آن"},
    {"th", u"จับภาพ ทำเครื่องหมาย ส่ง วิธีที่ง่ายที่สุดในการแต่งภาพหน้าจอแล้วแชร์"},
    {"ko", u"캡처하기, 표시하기, 보내기. 스크린샷을 꾸며 공유하는 가장 쉬운 방법"},
    {"tr", u"Kesmek, işaretlemek, göndermek. Bir ekran görüntüsünü düzenleyip paylaşmanın en kolay yolu"},
    {"es", u"Recortar, marcar, enviar. La forma más sencilla de arreglar una captura de pantalla y compartirla"},
    {"pt", u"Recortar, marcar, enviar. A maneira mais simples de caprichar em uma captura de tela e compartilhá-la"},
    {"fr", u"Capturer, annoter, envoyer. Le moyen le plus simple d'habiller une capture d'écran et de la partager"},
    {"bn", u"কাটা, চিহ্নিত করা, পাঠানো। স্ক্রিনশট সাজিয়ে শেয়ার করার সবচেয়ে সহজ উপায়"},
}};

}  // namespace kit::promo_texts
